// A data tree shared by two nodes (take_blocks) and then shrunk or collapsed
// through one of them: the other node still uses every block of the old tree,
// so none of them may be freed, in either format.
//
// Disabled: it fails today. A save of the changed copy releases the old
// versions of the inner blocks (changed, dropped or collapsed children) as if
// the old XBLOCK/XXBLOCK died with them, although its count shows that the
// other node still uses it; the next commit frees them and the other node's
// data is lost (pstcheck: block.missing). Run it with
// --gtest_also_run_disabled_tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pst/ndb/database_impl.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/node.h"
#include "tests/pst/ndb/commit_test_support.h"
#include "tests/pst/ndb/ndb_test_files.h"
#include "tests/support/test_paths.h"

namespace {

using namespace pstlib;
using commit_test::node_bytes;
using commit_test::pattern;
using commit_test::set_node_bytes;

struct shared_case {
  const char* name;
  pst_format format;
  std::size_t page;
  std::size_t xblock_max;
};

class SharedTree : public ::testing::TestWithParam<shared_case> {};

TEST_P(SharedTree, DISABLED_ChangingOneHolderKeepsTheOthersBlocks) {
  const shared_case c = GetParam();
  const std::string dir = test_support::OutputDir(std::string("ndb/shared_tree_") + c.name);
  const std::string path = ndb_test::make_empty(dir, "shared.pst", c.format);
  // Original size, then the size the copy is cut to: new bytes at the same
  // size, fewer XBLOCK children,
  // a collapse to one external block, an XXBLOCK losing XBLOCK children and
  // an XXBLOCK collapsing to one XBLOCK.
  const std::size_t cases[][2] = {{3 * c.page + 1, 3 * c.page + 1},
                                  {5 * c.page + 7, 2 * c.page + 1},
                                  {3 * c.page, 100},
                                  {c.xblock_max + 3 * c.page, c.xblock_max - c.page},
                                  {c.xblock_max + 3 * c.page, 2 * c.page}};
  std::vector<unsigned int> nids;
  std::vector<std::vector<unsigned char>> expected;
  {
    shared_db_ptr db = open_database(path);
    unsigned int seed = 1;
    for (const auto& sizes : cases) {
      const unsigned int template_nid = db->alloc_nid(nid_type_normal_message);
      const std::vector<unsigned char> original = pattern(sizes[0], seed++);
      {
        node t = db->create_node(template_nid);
        set_node_bytes(*t, original);
        t->save();
      }
      db->commit(true);
      const unsigned int copy_nid = db->alloc_nid(nid_type_normal_message);
      {
        node copy = db->create_node(copy_nid);
        node source = db->lookup_node(template_nid);
        copy->take_blocks(*source);
        copy->save();
      }
      db->commit(true);
      const std::vector<unsigned char> cut = pattern(sizes[1], seed++);
      {
        node copy = db->lookup_node(copy_nid);
        set_node_bytes(*copy, cut);
        copy->save();
      }
      db->commit(true);
      nids.push_back(template_nid);
      expected.push_back(original);
      nids.push_back(copy_nid);
      expected.push_back(cut);
    }
  }
  {
    shared_db_ptr db = open_database(path);
    for (std::size_t i = 0; i < nids.size(); ++i) {
      node n = db->lookup_node(nids[i]);
      try {
        EXPECT_TRUE(expected[i] == node_bytes(*n)) << "node " << std::hex << nids[i];
      } catch (const std::exception& e) {
        ADD_FAILURE() << "node " << std::hex << nids[i] << ": " << e.what();
      }
    }
  }
  REQUIRE_SHARED(checker, "tools/pstcheck.py");
  std::string errors;
  EXPECT_EQ(0, commit_test::run_pstcheck(checker, {path}, errors)) << errors;
}

INSTANTIATE_TEST_SUITE_P(Formats, SharedTree,
                         ::testing::Values(shared_case{"ansi", pst_format_ansi, 8180, 8335420},
                                           shared_case{"unicode", pst_format_unicode, 8176, 8347696}),
                         [](const ::testing::TestParamInfo<shared_case>& info) { return std::string(info.param.name); });

}  // namespace
