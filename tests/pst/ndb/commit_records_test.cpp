// Change records, the commit threshold, blocks replaced before a commit,
// blocks shared through take_blocks, node deletion and child contexts.

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pst/ndb/allocation_map.h"
#include "pst/ndb/btree_page.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/exceptions.h"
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

// Checks the bookkeeping around a commit: how change records are chosen, when blocks are counted,
// shared, released or written, and what a failed or conflicting commit leaves behind. Each test
// works on an empty file of its own, adds nodes through new_node, and inspects the trees in
// memory, the raw header bytes or the contents after a reopen. Saving a node changes only its
// context; a commit is needed before a reopen can show it. Tests that end with expect_clean close
// the database first, so the checker sees the finished file.
std::string new_file(const std::string& test, pstlib::pst_format format = pstlib::pst_format_unicode) {
  return ndb_test::make_empty(test_support::OutputDir("ndb/" + test), "file.pst", format);
}

// Saves the node but does not commit, so its block stays pending in the given context, which may
// also be a child.
unsigned int new_node(const pstlib::shared_db_ptr& db, const std::vector<unsigned char>& data) {
  unsigned int nid = db->alloc_nid(pstlib::nid_type_normal_message);
  pstlib::node n = db->create_node(nid);
  set_node_bytes(*n, data);
  n->save();
  return nid;
}

void expect_clean(const std::string& path) {
  REQUIRE_SHARED(checker, "tools/pstcheck.py");
  std::string errors;
  EXPECT_EQ(commit_test::run_pstcheck(checker, {path}, errors), 0) << errors;
}

// The kind of a record follows from comparing the given entry with the one in the tree under the
// same key: equal gives none, different gives modify, absent gives insert. The second argument
// asks for a removal instead.
TEST(ChangeRecords, AreMadeFromTheCurrentTrees) {
  pstlib::shared_db_ptr db = pstlib::open_database(new_file("change_records"));
  const unsigned int nid = new_node(db, pattern(10, 1));
  const pstlib::NBTLEAFENTRY_INFO entry = db->lookup_node_info(nid);
  EXPECT_EQ(db->make_nbt_change(entry, false).op, pstlib::change_none);
  pstlib::NBTLEAFENTRY_INFO moved = entry;
  moved.nidParent = 0x122;
  EXPECT_EQ(db->make_nbt_change(moved, false).op, pstlib::change_modify);
  EXPECT_EQ(db->make_nbt_change(entry, true).op, pstlib::change_remove);
  // The low five bits of a nid are its type, so adding 32 gives the next index of the same type,
  // which the tree does not hold.
  moved.nid = entry.nid + 32;
  EXPECT_EQ(db->make_nbt_change(moved, false).op, pstlib::change_insert);

  const pstlib::BBTLEAFENTRY_INFO block = db->lookup_block_info(entry.bidData);
  // A block in the BBT counts one for its own entry and one for each user, so a single node makes
  // 2.
  EXPECT_EQ(block.cRef, 2);
  pstlib::bbt_change_record release = db->make_bbt_refcount_change(block, true);
  EXPECT_EQ(release.op, pstlib::change_modify);
  // Dropping the node's reference leaves a count of 1, and the record is still a modify, not a
  // remove.
  EXPECT_EQ(release.entry.cRef, 1);

  pstlib::BBTLEAFENTRY_INFO unknown = {pstlib::BREF{0x10000, 0x4600}, 10, 2};
  pstlib::bbt_change_record insert = db->make_bbt_refcount_change(unknown, false);
  EXPECT_EQ(insert.op, pstlib::change_insert);
  // Both records were made while the id was absent, so both say insert; the clash can only be
  // noticed when the batch is applied.
  pstlib::bbt_change_batch twice = {insert, insert};
  try {
    db->apply_bbt_changes(twice);
    ADD_FAILURE() << "a second insert of one id must fail";
  } catch (const pstlib::duplicate_key<unsigned long long>& e) {
    EXPECT_STREQ(e.what(), "Block already exists");
  }
}

TEST(Commit, WaitsForTenThousandPendingBlocksUnlessForced) {
  const std::string path = new_file("commit_threshold");
  pstlib::shared_db_ptr db = pstlib::open_database(path);
  typedef pstlib::header_layout<unsigned long long> layout;
  // The root BREFs on disk change only with a commit (growth between
  // commits rewrites the ROOT values only).
  const std::vector<unsigned char> roots = ndb_test::read_bytes(path, layout::bref_nbt, 32);
  // Each one-byte node adds one data block, so the pending count stops one short of the threshold
  // and the unforced commit must leave the header alone.
  for (int i = 0; i < 9999; ++i) new_node(db, pattern(1, i));
  db->commit(false);
  EXPECT_TRUE(ndb_test::read_bytes(path, layout::bref_nbt, 32) == roots);
  new_node(db, pattern(1, 9999));
  // The two limits differ by one: at exactly 10000 pending blocks needs_commit is still false, yet
  // commit(false) already writes. At 10001 needs_commit turns true.
  EXPECT_FALSE(db->needs_commit());
  db->commit(false);
  // The 32 bytes cover the NBT and BBT root BREFs, 16 bytes each in Unicode, so a commit that
  // moves either root changes them.
  EXPECT_FALSE(ndb_test::read_bytes(path, layout::bref_nbt, 32) == roots);
  for (int i = 0; i < 10001; ++i) new_node(db, pattern(1, i));
  EXPECT_TRUE(db->needs_commit());
}

TEST(Commit, BlockReplacedBeforeTheCommitIsNeverWritten) {
  const std::string path = new_file("commit_replaced_block", pstlib::pst_format_ansi);
  pstlib::shared_db_ptr db = pstlib::open_database(path);
  const unsigned int nid = new_node(db, pattern(500, 1));
  // The entry is kept from before the change, because its id can no longer be looked up once the
  // block is replaced.
  const pstlib::BBTLEAFENTRY_INFO first = db->lookup_block_info(db->lookup_node_info(nid).bidData);
  {
    pstlib::node n = db->lookup_node(nid);
    set_node_bytes(*n, pattern(600, 2));
    n->save();
  }
  // Placed since the last commit, it was never in the file: it leaves the
  // BBT at once, and its place serves the next block.
  EXPECT_FALSE(db->block_exists(first.ref.bid));
  boost::shared_ptr<pstlib::allocation_map> map = db->get_allocation_map();
  // Asking for the same size must return the very place the dropped block had, which shows that it
  // was freed at once and not held until the commit.
  const unsigned long long reused = map->allocate(first.cb, false);
  EXPECT_EQ(reused, first.ref.ib);
  // Undoes the probe, so that no space stays marked as used without a block that owns it.
  map->free(reused, first.cb);
  db->commit(true);
  EXPECT_FALSE(db->block_exists(first.ref.bid));
  db.reset();
  db = pstlib::open_database(path);
  pstlib::node n = db->lookup_node(nid);
  EXPECT_TRUE(node_bytes(*n) == pattern(600, 2));
  db.reset();
  expect_clean(path);
}

TEST(Commit, SubnodeBlocksTakeTheSizeOfTheirEntries) {
  for (pstlib::pst_format format : {pstlib::pst_format_ansi, pstlib::pst_format_unicode}) {
    const bool ansi = format == pstlib::pst_format_ansi;
    pstlib::shared_db_ptr db = pstlib::open_database(new_file(ansi ? "commit_sl_ansi" : "commit_sl_unicode", format));
    unsigned int nid = db->alloc_nid(pstlib::nid_type_normal_message);
    pstlib::node n = db->create_node(nid);
    for (unsigned int i = 1; i <= 3; ++i) {
      pstlib::node s = n->create_subnode(pstlib::make_nid_value(pstlib::nid_type_ltp, i));
      set_node_bytes(*s, pattern(10, i));
      n->save_subnode(*s);
    }
    n->save();
    db->commit(true);
    const pstlib::BBTLEAFENTRY_INFO sl = db->lookup_block_info(db->lookup_node_info(nid).bidSub);
    // Three entries after the block's header: 4 + 3 * 12 = 40 bytes in ANSI, 8 + 3 * 24 = 80 in
    // Unicode.
    EXPECT_EQ(sl.cb, ansi ? 40 : 80);
    // The trailer is added and the sum rounded up to a multiple of 64: 40 + 12 = 52 gives 64, and
    // 80 + 16 = 96 gives 128.
    EXPECT_EQ(db->disk_block_size(sl.cb), ansi ? 64u : 128u);
  }
}

// A node that takes another's blocks and is then changed before its first
// save writes its own blocks; the other node keeps its data. (One data block:
// see the report on shared trees with children.)
TEST(Commit, ChangeAfterTakeBlocksReachesTheFile) {
  const std::string path = new_file("commit_take_blocks");
  unsigned int original, copy, shared;
  {
    pstlib::shared_db_ptr db = pstlib::open_database(path);
    original = new_node(db, pattern(5000, 1));
    {
      pstlib::node n = db->lookup_node(original);
      pstlib::node s = n->create_subnode(pstlib::make_nid_value(pstlib::nid_type_ltp, 1));
      set_node_bytes(*s, pattern(30, 2));
      s->save();
    }
    db->commit(true);
    pstlib::node from = db->lookup_node(original);
    copy = db->alloc_nid(pstlib::nid_type_normal_message);
    pstlib::node changed = db->create_node(copy);
    changed->take_blocks(*from);
    std::vector<unsigned char> data = pattern(5000, 1);
    // Flipping every bit of the byte guarantees that it differs from the source, whatever the
    // pattern holds there.
    data[4500] ^= 0xFF;
    // Only one byte is written, so the other 4999 must be carried over from the taken block into
    // the copy's own.
    changed->write(std::vector<unsigned char>(1, data[4500]), 0, 4500);
    changed->save();
    shared = db->alloc_nid(pstlib::nid_type_normal_message);
    // This node takes the same blocks but is saved unchanged, so it goes on sharing them.
    pstlib::node same = db->create_node(shared);
    same->take_blocks(*from);
    same->save();
    db->commit(true);
  }
  pstlib::shared_db_ptr db = pstlib::open_database(path);
  std::vector<unsigned char> changed_data = pattern(5000, 1);
  changed_data[4500] ^= 0xFF;
  pstlib::node a = db->lookup_node(original);
  pstlib::node b = db->lookup_node(copy);
  pstlib::node c = db->lookup_node(shared);
  EXPECT_TRUE(node_bytes(*a) == pattern(5000, 1));
  EXPECT_TRUE(node_bytes(*b) == changed_data);
  EXPECT_TRUE(node_bytes(*c) == pattern(5000, 1));
  EXPECT_EQ(db->lookup_node_info(shared).bidData, db->lookup_node_info(original).bidData);
  // One for the BBT entry, one for the first node and one for the unchanged sharer; the changed
  // copy has its own block and is not counted.
  EXPECT_EQ(db->lookup_block_info(db->lookup_node_info(original).bidData).cRef, 3);

  // Deleting one of the two sharing nodes leaves the other whole.
  db->delete_node(original);
  db->commit(true);
  db.reset();
  db = pstlib::open_database(path);
  EXPECT_FALSE(db->node_exists(original));
  pstlib::node left = db->lookup_node(shared);
  EXPECT_TRUE(node_bytes(*left) == pattern(5000, 1));
  // take_blocks brought the subnode tree along with the data, and that must outlive the deletion
  // as well.
  EXPECT_TRUE(node_bytes(*db->lookup_node(shared)->lookup_subnode(pstlib::make_nid_value(pstlib::nid_type_ltp, 1))) ==
              pattern(30, 2));
  db.reset();
  expect_clean(path);
}

TEST(Commit, DeletingEveryNodeLeavesEmptyTrees) {
  const std::string path = new_file("commit_delete_all", pstlib::pst_format_ansi);
  {
    pstlib::shared_db_ptr db = pstlib::open_database(path);
    std::vector<unsigned int> nids;
    for (int i = 0; i < 40; ++i) nids.push_back(new_node(db, pattern(100, i)));
    db->commit(true);
    // The empty file's own two nodes go too.
    nids.push_back(0x1E1);
    nids.push_back(0x201);
    for (unsigned int nid : nids) db->delete_node(nid);
    db->commit(true);
  }
  pstlib::shared_db_ptr db = pstlib::open_database(path);
  // Read after a reopen, so both empty roots come from the file. The BBT can only be empty if each
  // deleted node also gave up its blocks.
  EXPECT_EQ(db->get_nbt_root()->num_values(), 0u);
  EXPECT_EQ(db->get_bbt_root()->num_values(), 0u);
  // The checker refuses a file without nodes; one node makes it a file again.
  const unsigned int nid = new_node(db, pattern(100, 1));
  db->commit(true);
  db.reset();
  db = pstlib::open_database(path);
  EXPECT_TRUE(node_bytes(*db->lookup_node(nid)) == pattern(100, 1));
  db.reset();
  expect_clean(path);
}

// Changes dropped after a failed commit bring the trees back to the file's
// state, whose places must stay in use.
TEST(Commit, DiscardAfterAFailedCommitKeepsTheFileSound) {
  const std::string path = new_file("commit_discard_after_failure");
  std::vector<unsigned int> nids;
  pstlib::shared_db_ptr db = pstlib::open_database(path);
  for (unsigned int i = 0; i < 40; ++i) nids.push_back(new_node(db, pattern(3000, i)));
  db->commit(true);
  for (unsigned int i = 0; i < 40; i += 2) {
    pstlib::node n = db->lookup_node(nids[i]);
    set_node_bytes(*n, pattern(5000, 100 + i));
    n->save();
  }
  // The first three writes of the commit go through and the fourth fails, so the commit stops with
  // part of its output already in the file.
  pstlib::file::fail_nth_write(4);
  EXPECT_THROW(db->commit(true), std::out_of_range);
  // The setting is static and not tied to this database, so it is switched off before anything
  // else writes.
  pstlib::file::fail_nth_write(0);
  db->discard_changes();
  // The new node needs space right after the discard; if the map had wrongly freed places of the
  // restored state, its block could land on data still in use.
  const unsigned int added = new_node(db, pattern(3000, 999));
  db->commit(true);
  db.reset();
  db = pstlib::open_database(path);
  // The even nodes must have their 3000 bytes back, not the 5000 of the dropped change, and the
  // odd ones must not have been overwritten.
  for (unsigned int i = 0; i < 40; ++i) EXPECT_TRUE(node_bytes(*db->lookup_node(nids[i])) == pattern(3000, i)) << i;
  EXPECT_TRUE(node_bytes(*db->lookup_node(added)) == pattern(3000, 999));
  db.reset();
  expect_clean(path);
}

TEST(ChildContext, HandsItsChangesToItsParent) {
  const std::string path = new_file("child_context");
  pstlib::shared_db_ptr db = pstlib::open_database(path);
  const unsigned int kept = new_node(db, pattern(10, 1));
  // A child reads blocks from the file: what it starts from is committed.
  db->commit(true);
  pstlib::shared_db_ptr child = db->create_context();
  const unsigned int added = new_node(child, pattern(20, 2));
  EXPECT_FALSE(db->node_exists(added));
  // Passes the child's changes to the parent's trees in memory; they reach the file with the
  // parent's own commit further down.
  db->commit_context(child, true);
  EXPECT_TRUE(db->node_exists(added));

  // A node the parent changed meanwhile makes the child's commit fail.
  {
    // The child's change starts from the entry both contexts share; the parent then saves a
    // different one for the same node, so the child's base is out of date when it commits.
    pstlib::node n = child->lookup_node(kept);
    set_node_bytes(*n, pattern(30, 3));
    n->save();
  }
  {
    pstlib::node n = db->lookup_node(kept);
    set_node_bytes(*n, pattern(40, 4));
    n->save();
  }
  try {
    child->commit(true);
    ADD_FAILURE() << "conflicting child commit accepted";
  } catch (const pstlib::node_save_error& e) {
    EXPECT_STREQ(e.what(), "some node(s) already modified.");
  }
  // The rejected change goes away with the child, and the parent commits only its own version.
  child.reset();
  db->commit(true);
  db.reset();
  db = pstlib::open_database(path);
  // The parent's 40 bytes win over the child's rejected 30, while the node handed over earlier is
  // kept.
  EXPECT_TRUE(node_bytes(*db->lookup_node(kept)) == pattern(40, 4));
  EXPECT_TRUE(node_bytes(*db->lookup_node(added)) == pattern(20, 2));
}

}  // namespace
