// How commits use the file's space: pages that leave a tree are freed, freed
// room is used again before the file grows, requests of any size find room
// in any span, and a commit's writes go out as a few long ones.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pst/ndb/allocation_geometry.h"
#include "pst/ndb/allocation_map.h"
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

const char* format_name(pstlib::pst_format format) { return format == pstlib::pst_format_ansi ? "ansi" : "unicode"; }

std::string new_file(const std::string& test, pstlib::pst_format format) {
  return ndb_test::make_empty(test_support::OutputDir("ndb/" + test + "_" + format_name(format)), "file.pst", format);
}

unsigned long long file_end(const pstlib::shared_db_ptr& db) {
  pstlib::root_values roots;
  db->get_root_info(roots);
  return roots.ibFileEof;
}

// nid -> data, checked against the file.
typedef std::map<unsigned int, std::vector<unsigned char>> contents;

void write_nodes(const pstlib::shared_db_ptr& db, contents& model, unsigned int count, unsigned int seed,
                 const std::vector<std::size_t>& sizes) {
  for (unsigned int i = 0; i < count; ++i) {
    const unsigned int nid = db->alloc_nid(pstlib::nid_type_normal_message);
    pstlib::node n = db->create_node(nid);
    model[nid] = pattern(sizes[i % sizes.size()], seed + i);
    set_node_bytes(*n, model[nid]);
    n->save();
  }
}

void expect_contents(const std::string& path, const contents& model) {
  pstlib::shared_db_ptr db = pstlib::open_database(path);
  for (const auto& entry : model) {
    pstlib::node n = db->lookup_node(entry.first);
    ASSERT_TRUE(node_bytes(*n) == entry.second) << std::hex << entry.first;
  }
}

void expect_no_leak(const std::string& path) {
  REQUIRE_SHARED(checker, "tools/pstcheck.py");
  std::string errors;
  EXPECT_EQ(commit_test::run_pstcheck(checker, {path}, errors), 0) << errors;
  EXPECT_EQ(commit_test::count_pstcheck_findings(checker, path, "alloc.leak"), 0) << path;
}

class CommitSpace : public ::testing::TestWithParam<pstlib::pst_format> {};

// Most nodes go again: NBT and BBT pages empty out, join their neighbours or
// are copied, and each page that leaves a tree has its place freed once the
// header no longer names it; the checker finds no slot in use without a page
// or block.
TEST_P(CommitSpace, PagesThatLeaveATreeAreFreed) {
  const std::string path = new_file("space_pages_leave", GetParam());
  contents model;
  {
    pstlib::shared_db_ptr db = pstlib::open_database(path);
    write_nodes(db, model, 3000, 1, {40, 300, 900});
    db->commit(true);
    unsigned int k = 0;
    for (contents::iterator it = model.begin(); it != model.end(); ++k) {
      if (k % 25 == 0) {
        ++it;
        continue;
      }
      db->delete_node(it->first);
      it = model.erase(it);
    }
    db->commit(true);
    // A second round on the thinned trees: emptied roots and leaves again.
    write_nodes(db, model, 200, 5000, {100});
    db->commit(true);
  }
  expect_contents(path, model);
  expect_no_leak(path);
}

// Room freed by deleted nodes takes the next nodes, whatever their size
// (blocks over 3968 bytes too), before the file grows by a single span.
TEST_P(CommitSpace, FileDoesNotGrowWhileThereIsRoom) {
  const std::string path = new_file("space_reuse", GetParam());
  contents model;
  unsigned long long end_before = 0;
  {
    pstlib::shared_db_ptr db = pstlib::open_database(path);
    write_nodes(db, model, 400, 1, {200, 2000, 5000, 7000, 12000});
    db->commit(true);
    unsigned int k = 0;
    std::size_t freed = 0;
    for (contents::iterator it = model.begin(); it != model.end(); ++k) {
      if (k % 2 == 0) {
        ++it;
        continue;
      }
      freed += it->second.size();
      db->delete_node(it->first);
      it = model.erase(it);
    }
    db->commit(true);
    end_before = file_end(db);
    // Half the room that was freed, in other sizes.
    std::size_t written = 0;
    unsigned int seed = 10000;
    const std::vector<std::size_t> sizes = {6000, 300, 4500, 9000, 100};
    while (written < freed / 2) {
      write_nodes(db, model, 1, seed++, {sizes[seed % sizes.size()]});
      written += sizes[seed % sizes.size()];
    }
    db->commit(true);
    EXPECT_EQ(file_end(db), end_before) << "the file grew while holes held the room";
  }
  expect_contents(path, model);
  expect_no_leak(path);
}

// A request of more than 3968 bytes finds a hole in any span that holds it,
// not only in the span with the most free room.
TEST_P(CommitSpace, LargeRequestsFindRoomInAnySpan) {
  const std::string path = new_file("space_large_requests", GetParam());
  pstlib::shared_db_ptr db = pstlib::open_database(path);
  boost::shared_ptr<pstlib::allocation_map> map = db->get_allocation_map();
  // Fill the spans there are, then grow two more and fill them too.
  std::vector<unsigned long long> taken;
  const unsigned long long end = file_end(db);
  for (;;) {
    const unsigned long long at = map->allocate(64, false);
    taken.push_back(at);
    if (file_end(db) > end + 2 * pstlib::amap_span_size) break;
  }
  // Every span is full but the last; a run of 100 slots opens in the first.
  const unsigned long long first_span_end = pstlib::first_amap_location + pstlib::amap_span_size;
  std::vector<unsigned long long> hole;
  for (unsigned long long at : taken)
    if (at > pstlib::first_amap_location + 64 * 1000 && at < first_span_end && hole.size() < 100) hole.push_back(at);
  for (unsigned long long at : hole) map->free(at, 64);
  const unsigned long long grown = file_end(db);
  const unsigned long long placed = map->allocate(100 * 64, false);
  EXPECT_EQ(placed, hole.front());
  EXPECT_EQ(file_end(db), grown);
}

// The pages and blocks of one commit go out in a few long writes, sorted by
// offset, not one write each; the file reads back whole.
TEST_P(CommitSpace, CommitWritesAreJoined) {
  const std::string path = new_file("space_joined_writes", GetParam());
  contents model;
  unsigned long long writes = 0;
  {
    pstlib::shared_db_ptr db = pstlib::open_database(path);
    write_nodes(db, model, 2000, 1, {100, 400});
    const unsigned long long before = pstlib::file::write_count();
    db->commit(true);
    writes = pstlib::file::write_count() - before;
  }
  // 2000 blocks, about 150 B-tree pages and the maps: a few dozen writes at most.
  EXPECT_LT(writes, 60u);
  expect_contents(path, model);
  expect_no_leak(path);
}

INSTANTIATE_TEST_SUITE_P(Formats, CommitSpace, ::testing::Values(pstlib::pst_format_ansi, pstlib::pst_format_unicode),
                         [](const ::testing::TestParamInfo<pstlib::pst_format>& info) {
                           return std::string(format_name(info.param));
                         });

}  // namespace
