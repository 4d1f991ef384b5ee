// Data trees that shrink, collapse and are taken over, written to real files
// of both formats and judged by the independent checker: every block a change
// drops is released, and a taken-over tree changed before its first save
// keeps the source's blocks intact.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pst/ndb/capacities.h"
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

struct file_case {
  const char* name;
  pst_format format;
  std::size_t page;
  std::size_t xblock_max;
};

class TreeFile : public ::testing::TestWithParam<file_case> {};

TEST_P(TreeFile, ShrinksCollapsesAndTakeoversPassTheChecker) {
  const file_case c = GetParam();
  const std::string dir = test_support::OutputDir(std::string("ndb/tree_file_") + c.name);
  const std::string path = ndb_test::make_empty(dir, "trees.pst", c.format);
  const std::size_t steps[] = {3 * c.page + 5, 100, c.xblock_max + 2 * c.page, 2 * c.page + 1, 7 * c.page, 0, 50};
  std::vector<unsigned int> nids;
  std::vector<std::vector<unsigned char>> expected;
  {
    shared_db_ptr db = open_database(path);
    const unsigned int nid = db->alloc_nid(nid_type_normal_message);
    {
      node n = db->create_node(nid);
      n->save();
    }
    unsigned int seed = 1;
    for (std::size_t size : steps) {
      node n = db->lookup_node(nid);
      set_node_bytes(*n, pattern(size, seed++));
      n->save();
      db->commit(true);
    }
    nids.push_back(nid);
    expected.push_back(pattern(50, seed - 1));

    // A table-like node copied from a "template" whose handle is gone before
    // the copy changes, as folders copy their table templates.
    const unsigned int template_nid = db->alloc_nid(nid_type_hierarchy_table);
    {
      node t = db->create_node(template_nid);
      set_node_bytes(*t, pattern(300, 77));
      t->save();
    }
    db->commit(true);
    const unsigned int copy_nid = db->alloc_nid(nid_type_hierarchy_table);
    node copy = db->create_node(copy_nid);
    {
      node source = db->lookup_node(template_nid);
      copy->take_blocks(*source);
    }
    std::vector<unsigned char> changed = pattern(300, 77);
    changed[10] ^= 0xFF;
    copy->write(std::vector<unsigned char>(1, changed[10]), 0, 10);
    copy->save();
    db->commit(true);
    nids.push_back(template_nid);
    expected.push_back(pattern(300, 77));
    nids.push_back(copy_nid);
    expected.push_back(changed);
  }
  {
    shared_db_ptr db = open_database(path);
    for (std::size_t i = 0; i < nids.size(); ++i) {
      node n = db->lookup_node(nids[i]);
      EXPECT_EQ(expected[i], node_bytes(*n)) << std::hex << nids[i];
    }
  }
  REQUIRE_SHARED(checker, "tools/pstcheck.py");
  std::string errors;
  EXPECT_EQ(0, commit_test::run_pstcheck(checker, {path}, errors)) << errors;
  if (commit_test::run_pffinfo(path) != -1) {
    EXPECT_EQ(0, commit_test::run_pffinfo(path));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, TreeFile,
                         ::testing::Values(file_case{"ansi", pst_format_ansi, 8180, 8335420},
                                           file_case{"unicode", pst_format_unicode, 8176, 8347696}),
                         [](const ::testing::TestParamInfo<file_case>& info) { return std::string(info.param.name); });

}  // namespace
