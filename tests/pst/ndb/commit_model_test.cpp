// Random nodes (data of many sizes, subnodes, subnodes of subnodes) created,
// changed and deleted over several commits and reopens, in both formats and
// all three encodings, against a plain model; every file is then judged by
// the outside checker and reader.

#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pst/ndb/database_impl.h"
#include "pst/ndb/header.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/node.h"
#include "tests/pst/ndb/commit_test_support.h"
#include "tests/pst/ndb/ndb_test_files.h"
#include "tests/support/test_paths.h"

namespace {

using commit_test::node_bytes;
using commit_test::pattern;
using commit_test::set_node_bytes;

// Drives a database and an in-memory tree of expected contents side by side, then compares the two
// after each commit and reopen. Every change goes through model_run, which stores the same bytes
// in the node and in the matching model_node, so the two sides must be changed together. The test
// body first builds the large special nodes, then alternates batches of random steps with
// commit_and_reopen and expect_matches_model. The random choices come from a seed fixed by the
// variant, so a failing run can be repeated.
struct model_node {
  std::vector<unsigned char> data;
  std::map<unsigned int, model_node> subnodes;
};
typedef std::map<unsigned int, model_node> model_tree;

// The name becomes part of both the output directory and the test name, so it must be unique and
// hold only letters, digits and underscores.
struct variant {
  const char* name;
  pstlib::pst_format format;
  unsigned char crypt;
  bool with_xxblock;  // one node past the largest XBLOCK
};

// Sizes around the block boundaries of both formats.
const std::size_t sizes[] = {0, 1, 100, 3580, 8176, 8177, 8180, 8181, 16353, 20000, 70000};

class model_run {
 public:
  // Seeding from the encoding and format gives a variant the same sequence of operations each time
  // it runs.
  model_run(const variant& v, const std::string& path) : m_path(path), m_random(v.crypt * 7 + v.format), m_seed(1) {
    m_db = pstlib::open_database(path);
  }

  std::size_t any_size() { return sizes[m_random() % (sizeof sizes / sizeof sizes[0])]; }
  // The seed moves on with each call, so replacing data with data of the same size still asks for
  // a different pattern.
  std::vector<unsigned char> any_data() { return pattern(any_size(), m_seed++); }

  // Leaves n itself unsaved; create_node saves it once the data and subnodes are in place.
  void fill(pstlib::node_impl& n, model_node& m, int depth, unsigned int subnodes) {
    m.data = any_data();
    set_node_bytes(n, m.data);
    for (unsigned int i = 0; i < subnodes; ++i) add_subnode(n, m, depth);
  }

  // Depth bounds the nesting: called with 1, the new subnode may get children, which are added
  // with depth 0 and get none of their own.
  void add_subnode(pstlib::node_impl& parent, model_node& m, int depth) {
    unsigned int nid = m_db->alloc_nid(pstlib::nid_type_ltp);
    pstlib::node sub = parent.create_subnode(nid);
    // The reference stays valid while further subnodes are added, because inserting into a
    // std::map does not move its elements.
    model_node& child = m.subnodes[nid];
    child.data = any_data();
    set_node_bytes(*sub, child.data);
    sub->save();
    if (depth > 0 && m_random() % 3 == 0) {
      fill_children(*sub, child, depth - 1, 1 + m_random() % 3);
      // The children were added after the first save, so the subnode is saved again with them.
      sub->save();
    }
  }

  // Unlike fill, leaves the data of n alone, since add_subnode has already set it.
  void fill_children(pstlib::node_impl& n, model_node& m, int depth, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) add_subnode(n, m, depth);
  }

  // The model must not be empty, or the modulo divides by zero; step creates a node instead in
  // that case.
  unsigned int any_node() {
    model_tree::iterator it = m_model.begin();
    std::advance(it, m_random() % m_model.size());
    return it->first;
  }

  void create_node(unsigned int subnodes) {
    unsigned int nid = m_db->alloc_nid(pstlib::nid_type_normal_message);
    pstlib::node n = m_db->create_node(nid);
    fill(*n, m_model[nid], 1, subnodes);
    n->save();
  }

  void step() {
    // Out of ten values, four create a node, two replace data, two touch a subnode and two delete,
    // so the file tends to grow by about one node in five steps.
    const unsigned int op = m_random() % 10;
    if (m_model.empty() || op < 4) {
      create_node(m_random() % 4);
    } else if (op < 6) {
      unsigned int nid = any_node();
      pstlib::node n = m_db->lookup_node(nid);
      // The model keeps its subnodes here, so a save that lost them along with the old data would
      // show up in the comparison.
      m_model[nid].data = any_data();
      set_node_bytes(*n, m_model[nid].data);
      n->save();
    } else if (op < 8) {
      unsigned int nid = any_node();
      model_node& m = m_model[nid];
      pstlib::node n = m_db->lookup_node(nid);
      if (!m.subnodes.empty() && m_random() % 2 == 0) {
        std::map<unsigned int, model_node>::iterator sub = m.subnodes.begin();
        std::advance(sub, m_random() % m.subnodes.size());
        pstlib::node s = n->lookup_subnode(sub->first);
        sub->second.data = any_data();
        set_node_bytes(*s, sub->second.data);
        // The top-level node is not saved after this: the later comparison requires that saving
        // the subnode alone carries the change up to it.
        s->save();
      } else {
        add_subnode(*n, m, 1);
      }
    } else {
      unsigned int nid = any_node();
      m_db->delete_node(nid);
      m_model.erase(nid);
      // The nid stays listed for the rest of the run, so handing it out again for a new top-level
      // node would also fail the check.
      m_deleted.push_back(nid);
    }
  }

  void commit_and_reopen() {
    m_db->commit(true);
    // The old context is released before the file is opened again; assigning directly would open
    // the second while the first still existed.
    m_db.reset();
    m_db = pstlib::open_database(m_path);
  }

  void expect_matches_model() {
    for (model_tree::value_type& entry : m_model) {
      ASSERT_TRUE(m_db->node_exists(entry.first)) << std::hex << entry.first;
      pstlib::node n = m_db->lookup_node(entry.first);
      expect_node(n, entry.second, entry.first);
    }
    for (unsigned int nid : m_deleted) EXPECT_FALSE(m_db->node_exists(nid)) << std::hex << nid;
  }

  // Walks the stored subnodes and the model's map in step, which relies on both being in ascending
  // nid order. A fatal failure in a nested call leaves only that call, so the test body checks
  // HasFatalFailure after each round.
  void expect_node(pstlib::node& n, const model_node& m, unsigned int nid) {
    EXPECT_TRUE(node_bytes(*n) == m.data) << "data of " << std::hex << nid;
    std::map<unsigned int, model_node>::const_iterator expected = m.subnodes.begin();
    for (pstlib::subnode_iterator it = n.subnode_begin(); it != n.subnode_end(); ++it, ++expected) {
      ASSERT_TRUE(expected != m.subnodes.end()) << "extra subnode of " << std::hex << nid;
      ASSERT_EQ(it.get_entry().nid, expected->first);
      pstlib::node sub = *it;
      expect_node(sub, expected->second, expected->first);
    }
    EXPECT_TRUE(expected == m.subnodes.end()) << "missing subnode of " << std::hex << nid;
  }

  pstlib::shared_db_ptr m_db;
  std::string m_path;
  std::mt19937 m_random;
  unsigned int m_seed;
  model_tree m_model;
  std::vector<unsigned int> m_deleted;
};

class CommitModel : public ::testing::TestWithParam<variant> {};

TEST_P(CommitModel, NodesMatchTheModelAfterEveryReopen) {
  const variant v = GetParam();
  const std::string dir = test_support::OutputDir(std::string("ndb/commit_model_") + v.name);
  const std::string path = ndb_test::make_empty(dir, "model.pst", v.format, v.crypt);
  model_run run(v, path);

  // One node whose subnode tree needs an SIBLOCK in both formats.
  {
    unsigned int nid = run.m_db->alloc_nid(pstlib::nid_type_normal_message);
    pstlib::node n = run.m_db->create_node(nid);
    model_node& m = run.m_model[nid];
    set_node_bytes(*n, m.data);
    // A subnode block holds (8180 - 4) / 12 = 681 entries in ANSI and (8176 - 8) / 24 = 340 in
    // Unicode, so 700 entries overflow one block in either. The data sizes run from 0 to 39 bytes,
    // so empty subnodes are covered too.
    for (unsigned int i = 0; i < 700; ++i) {
      unsigned int sub = run.m_db->alloc_nid(pstlib::nid_type_ltp);
      pstlib::node s = n->create_subnode(sub);
      m.subnodes[sub].data = pattern(i % 40, i);
      set_node_bytes(*s, m.subnodes[sub].data);
      n->save_subnode(*s);
    }
    n->save();
  }
  if (v.with_xxblock) {
    unsigned int nid = run.m_db->alloc_nid(pstlib::nid_type_normal_message);
    pstlib::node n = run.m_db->create_node(nid);
    // In Unicode one XBLOCK lists up to 1021 blocks of 8176 bytes, 8347696 bytes in all, which
    // 8400000 exceeds.
    run.m_model[nid].data = pattern(8400000, 99);
    set_node_bytes(*n, run.m_model[nid].data);
    n->save();
  }

  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 120; ++i) run.step();
    run.commit_and_reopen();
    run.expect_matches_model();
    if (HasFatalFailure()) return;
  }
  // The file is closed before the outside tools read it.
  run.m_db.reset();

  REQUIRE_SHARED(checker, "tools/pstcheck.py");
  std::string errors;
  EXPECT_EQ(commit_test::run_pstcheck(checker, {path}, errors), 0) << errors;
  const int pffinfo = commit_test::run_pffinfo(path);
  // A result of -1 is not judged; any other value must be 0.
  if (pffinfo != -1) {
    EXPECT_EQ(pffinfo, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, CommitModel,
                         ::testing::Values(variant{"ansi_none", pstlib::pst_format_ansi, pstlib::crypt_none, false},
                                           variant{"ansi_permute", pstlib::pst_format_ansi, pstlib::crypt_permute, false},
                                           variant{"ansi_cyclic", pstlib::pst_format_ansi, pstlib::crypt_cyclic, true},
                                           variant{"unicode_none", pstlib::pst_format_unicode, pstlib::crypt_none, false},
                                           variant{"unicode_permute", pstlib::pst_format_unicode, pstlib::crypt_permute, true},
                                           variant{"unicode_cyclic", pstlib::pst_format_unicode, pstlib::crypt_cyclic, false}),
                         [](const ::testing::TestParamInfo<variant>& info) { return std::string(info.param.name); });

}  // namespace
