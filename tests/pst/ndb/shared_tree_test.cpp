// Trees shared by two nodes (take_blocks) and then changed through one of
// them, then through the other: each keeps every block it still uses, in
// either format.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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

TEST_P(SharedTree, ChangingOneHolderKeepsTheOthersBlocks) {
  const shared_case c = GetParam();
  const std::string dir = test_support::OutputDir(std::string("ndb/shared_tree_") + c.name);
  const std::string path = ndb_test::make_empty(dir, "shared.pst", c.format);
  // Original size, then the size the copy is cut to: new bytes at the same
  // size, fewer XBLOCK children, a collapse to one external block, an XXBLOCK
  // losing XBLOCK children and an XXBLOCK collapsing to one XBLOCK. Each
  // once with the copy saved before it changes and once changed at once.
  const std::size_t cases[][2] = {{3 * c.page + 1, 3 * c.page + 1},
                                  {5 * c.page + 7, 2 * c.page + 1},
                                  {3 * c.page, 100},
                                  {c.xblock_max + 3 * c.page, c.xblock_max - c.page},
                                  {c.xblock_max + 3 * c.page, 2 * c.page}};
  std::map<unsigned int, std::vector<unsigned char>> expected;
  std::vector<unsigned int> copies;
  {
    shared_db_ptr db = open_database(path);
    unsigned int seed = 1;
    for (bool saved_first : {true, false}) {
      for (const auto& sizes : cases) {
        const unsigned int template_nid = db->alloc_nid(nid_type_normal_message);
        expected[template_nid] = pattern(sizes[0], seed++);
        {
          node t = db->create_node(template_nid);
          set_node_bytes(*t, expected[template_nid]);
          t->save();
        }
        db->commit(true);
        const unsigned int copy_nid = db->alloc_nid(nid_type_normal_message);
        expected[copy_nid] = pattern(sizes[1], seed++);
        {
          node copy = db->create_node(copy_nid);
          {
            node source = db->lookup_node(template_nid);
            copy->take_blocks(*source);
          }
          if (saved_first) {
            copy->save();
            db->commit(true);
          }
          set_node_bytes(*copy, expected[copy_nid]);
          copy->save();
        }
        db->commit(true);
        copies.push_back(copy_nid);
      }
    }
    // Now the other holder changes too: the blocks both still shared must
    // outlive this change as well.
    for (std::map<unsigned int, std::vector<unsigned char>>::value_type& e : expected) {
      if (std::find(copies.begin(), copies.end(), e.first) != copies.end()) continue;
      node t = db->lookup_node(e.first);
      std::vector<unsigned char> changed = node_bytes(*t);
      changed[changed.size() / 2] ^= 0xFF;
      set_node_bytes(*t, changed);
      t->save();
      e.second = changed;
    }
    db->commit(true);
  }
  {
    shared_db_ptr db = open_database(path);
    for (const std::map<unsigned int, std::vector<unsigned char>>::value_type& e : expected) {
      node n = db->lookup_node(e.first);
      try {
        EXPECT_TRUE(e.second == node_bytes(*n)) << "node " << std::hex << e.first;
      } catch (const std::exception& ex) {
        ADD_FAILURE() << "node " << std::hex << e.first << ": " << ex.what();
      }
    }
  }
  REQUIRE_SHARED(checker, "tools/pstcheck.py");
  std::string errors;
  EXPECT_EQ(0, commit_test::run_pstcheck(checker, {path}, errors)) << errors;
}

// The same for a subnode tree of two levels: both holders add subnodes to
// the shared SIBLOCK and rewrite subnodes they share, in turn, and each keeps
// all of its own.
TEST_P(SharedTree, AddingSubnodesToOneHolderKeepsTheOthersSubnodes) {
  const shared_case c = GetParam();
  const std::string dir = test_support::OutputDir(std::string("ndb/shared_subnodes_") + c.name);
  const std::string path = ndb_test::make_empty(dir, "shared.pst", c.format);
  std::map<unsigned int, std::map<unsigned int, std::vector<unsigned char>>> expected;
  unsigned int seed = 1;
  auto add_subnodes = [&](shared_db_ptr& db, unsigned int nid, unsigned int count) {
    node n = db->lookup_node(nid);
    for (unsigned int i = 0; i < count; ++i) {
      const unsigned int sub = db->alloc_nid(nid_type_ltp);
      node s = n->create_subnode(sub);
      expected[nid][sub] = pattern(1 + seed % 50, seed);
      ++seed;
      set_node_bytes(*s, expected[nid][sub]);
      n->save_subnode(*s);
    }
    n->save();
    db->commit(true);
  };
  unsigned int template_nid = 0;
  unsigned int copy_nid = 0;
  {
    shared_db_ptr db = open_database(path);
    template_nid = db->alloc_nid(nid_type_normal_message);
    copy_nid = db->alloc_nid(nid_type_normal_message);
    db->create_node(template_nid)->save();
    add_subnodes(db, template_nid, 700);  // an SIBLOCK in both formats
    {
      node copy = db->create_node(copy_nid);
      node source = db->lookup_node(template_nid);
      copy->take_blocks(*source);
      copy->save();
    }
    db->commit(true);
    expected[copy_nid] = expected[template_nid];
    add_subnodes(db, copy_nid, 3);
    add_subnodes(db, template_nid, 3);
    // Each then rewrites subnodes both still list, in the first leaf and in the last.
    for (unsigned int nid : {copy_nid, template_nid}) {
      node n = db->lookup_node(nid);
      for (std::map<unsigned int, std::vector<unsigned char>>::iterator sub :
           {expected[nid].begin(), std::next(expected[nid].begin(), 690)}) {
        node s = n->lookup_subnode(sub->first);
        sub->second = pattern(60 + nid % 7, seed++);
        set_node_bytes(*s, sub->second);
        s->save();
      }
      db->commit(true);
    }
  }
  {
    shared_db_ptr db = open_database(path);
    for (const auto& e : expected) {
      node n = db->lookup_node(e.first);
      std::map<unsigned int, std::vector<unsigned char>> found;
      try {
        for (subnode_iterator it = n.subnode_begin(); it != n.subnode_end(); ++it) {
          node s = *it;
          found[it.get_entry().nid] = node_bytes(*s);
        }
      } catch (const std::exception& ex) {
        ADD_FAILURE() << "node " << std::hex << e.first << ": " << ex.what();
      }
      EXPECT_TRUE(e.second == found) << "subnodes of " << std::hex << e.first;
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
