// A commit that fails at any one of its writes leaves a file that opens with
// the state of before that commit; committing again (in the same process, or
// the same changes after a reopen) then gives the new state and a file the
// outside checker accepts. The commit's writes are held and issued in long
// runs: each of those fails in turn, whole or torn (its first half written),
// and with a small batch limit the runs are issued while the commit is still
// writing pages and blocks.

#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "pst/ndb/database_impl.h"
#include "pst/ndb/file.h"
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

// Top-level node -> (its data, its subnodes' data).
struct node_state {
  std::vector<unsigned char> data;
  std::map<unsigned int, std::vector<unsigned char>> subnodes;
};
typedef std::map<unsigned int, node_state> file_state;

const unsigned int first_index = 0x400;

unsigned int message_nid(unsigned int i) {
  return pstlib::make_nid_value(pstlib::nid_type_normal_message, first_index + i);
}
unsigned int subnode_nid(unsigned int i) { return pstlib::make_nid_value(pstlib::nid_type_ltp, first_index + i); }

void write_node(const pstlib::shared_db_ptr& db, unsigned int nid, const node_state& state, bool create) {
  pstlib::node n = create ? db->create_node(nid) : db->lookup_node(nid);
  set_node_bytes(*n, state.data);
  for (const auto& sub : state.subnodes) {
    pstlib::node s = db->node_exists(nid) && !create ? n->lookup_subnode(sub.first) : n->create_subnode(sub.first);
    set_node_bytes(*s, sub.second);
    n->save_subnode(*s);
  }
  n->save();
}

// Twenty nodes, some with subnodes, some with data over several blocks.
file_state first_state() {
  file_state state;
  for (unsigned int i = 0; i < 20; ++i) {
    node_state& s = state[message_nid(i)];
    s.data = pattern(i % 3 == 0 ? 9000 + i : 50 * i, i);
    if (i % 4 == 0)
      for (unsigned int k = 0; k < 3; ++k) s.subnodes[subnode_nid(k)] = pattern(100 + k, 1000 + i * 10 + k);
  }
  return state;
}

// The second commit's changes: new data for some nodes, one node deleted,
// new nodes with subnodes.
file_state apply_second_changes(const pstlib::shared_db_ptr& db, file_state state) {
  for (unsigned int i = 0; i < 20; i += 3) {
    state[message_nid(i)].data = pattern(7000 + 13 * i, 500 + i);
    write_node(db, message_nid(i), node_state{state[message_nid(i)].data, {}}, false);
  }
  db->delete_node(message_nid(4));
  state.erase(message_nid(4));
  for (unsigned int i = 20; i < 26; ++i) {
    node_state& s = state[message_nid(i)];
    s.data = pattern(400 * i, 700 + i);
    s.subnodes[subnode_nid(0)] = pattern(i == 25 ? 9000 : 100, 800 + i);
    write_node(db, message_nid(i), s, true);
  }
  return state;
}

void expect_state(const pstlib::shared_db_ptr& db, const file_state& state, const std::string& when) {
  for (const auto& entry : state) {
    ASSERT_TRUE(db->node_exists(entry.first)) << when << ": node " << std::hex << entry.first;
    pstlib::node n = db->lookup_node(entry.first);
    EXPECT_TRUE(node_bytes(*n) == entry.second.data) << when << ": data of " << std::hex << entry.first;
    for (const auto& sub : entry.second.subnodes) {
      pstlib::node s = n->lookup_subnode(sub.first);
      EXPECT_TRUE(node_bytes(*s) == sub.second) << when << ": subnode " << std::hex << sub.first;
    }
  }
  for (unsigned int i = 0; i < 26; ++i) {
    if (!state.count(message_nid(i))) {
      EXPECT_FALSE(db->node_exists(message_nid(i))) << when << ": node " << i;
    }
  }
}

enum fault_kind { whole_write, torn_write, small_batches };

const char* fault_name(fault_kind kind) {
  return kind == whole_write ? "whole" : kind == torn_write ? "torn" : "small_batches";
}

// The batch limit of small_batches, restored when the test ends however it ends.
class batch_limit {
 public:
  explicit batch_limit(fault_kind kind) { pstlib::file::set_batch_limit(kind == small_batches ? 2048 : 0); }
  ~batch_limit() { pstlib::file::set_batch_limit(0); }
};

class CommitFault : public ::testing::TestWithParam<std::tuple<pstlib::pst_format, fault_kind>> {};

TEST_P(CommitFault, FailureAtEachWriteLeavesTheStateBefore) {
  const pstlib::pst_format format = std::get<0>(GetParam());
  const fault_kind kind = std::get<1>(GetParam());
  const bool ansi = format == pstlib::pst_format_ansi;
  const std::string dir = test_support::OutputDir(std::string("ndb/commit_fault_") + (ansi ? "ansi_" : "unicode_") +
                                                  fault_name(kind));
  const batch_limit limit(kind);
  const std::string base = ndb_test::make_empty(dir, "base.pst", format, pstlib::crypt_permute);
  const file_state before = first_state();
  {
    pstlib::shared_db_ptr db = pstlib::open_database(base);
    for (const auto& entry : before) write_node(db, entry.first, entry.second, true);
    db->commit(true);
  }

  // How many writes the second commit makes.
  unsigned long long writes = 0;
  file_state after;
  {
    const std::string counted = dir + "/counted.pst";
    ndb_test::copy_file(base, counted);
    pstlib::shared_db_ptr db = pstlib::open_database(counted);
    after = apply_second_changes(db, before);
    const unsigned long long start = pstlib::file::write_count();
    db->commit(true);
    writes = pstlib::file::write_count() - start;
  }
  ASSERT_GT(writes, 5u);

  std::vector<std::string> recovered;
  for (unsigned long long k = 1; k <= writes; ++k) {
    const std::string path = dir + "/fail_at_" + std::to_string(k) + ".pst";
    ndb_test::copy_file(base, path);
    {
      pstlib::shared_db_ptr db = pstlib::open_database(path);
      apply_second_changes(db, before);
      pstlib::file::fail_nth_write(k, kind == torn_write);
      EXPECT_THROW(db->commit(true), std::out_of_range) << "write " << k;
      pstlib::file::fail_nth_write(0);
      {
        pstlib::shared_db_ptr reader = pstlib::open_database(path);
        expect_state(reader, before, "after failing write " + std::to_string(k));
        if (HasFatalFailure()) return;
      }
      // Half the runs retry in the same process, half from a reopened file.
      if (k % 2 == 1) {
        db->commit(true);
      } else {
        db.reset();
        db = pstlib::open_database(path);
        apply_second_changes(db, before);
        db->commit(true);
      }
    }
    pstlib::shared_db_ptr db = pstlib::open_database(path);
    expect_state(db, after, "committed again after failing write " + std::to_string(k));
    if (HasFatalFailure()) return;
    recovered.push_back(path);
  }

  REQUIRE_SHARED(checker, "tools/pstcheck.py");
  std::string errors;
  EXPECT_EQ(commit_test::run_pstcheck(checker, recovered, errors), 0) << errors;
}

INSTANTIATE_TEST_SUITE_P(Formats, CommitFault,
                         ::testing::Combine(::testing::Values(pstlib::pst_format_ansi, pstlib::pst_format_unicode),
                                            ::testing::Values(whole_write, torn_write, small_batches)),
                         [](const ::testing::TestParamInfo<std::tuple<pstlib::pst_format, fault_kind>>& info) {
                           return std::string(std::get<0>(info.param) == pstlib::pst_format_ansi ? "ansi_" : "unicode_") +
                                  fault_name(std::get<1>(info.param));
                         });

}  // namespace
