/*
 * Exercises the database object against small PST files that the tests make afresh in their own
 * output folders, with 32-bit ids for ANSI and 64-bit ids for Unicode. Tests steer it through the
 * header, setting a counter or a root reference before the call that reads it, or write raw blocks
 * through io() and read them back with hand-made entries. Lookups go from the header's root
 * reference to a page and then to an entry, while allocations move the header's counters. Blocks
 * and pages travel as shared pointers, so several checks compare identity rather than content.
 */
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>
#include <gtest/gtest.h>

#include "pst/ndb/btree_node.h"
#include "pst/ndb/btree_page.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/extended_block.h"
#include "pst/ndb/external_block.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/little_endian.h"
#include "pst/ndb/node.h"
#include "pst/ndb/subnode_block.h"
#include "tests/pst/ndb/ndb_test_files.h"
#include "tests/support/test_paths.h"

namespace {

typedef pstlib::database_impl<unsigned int> ansi_db;
typedef pstlib::database_impl<unsigned long long> unicode_db;

// Returns the what() text of the std::exception that f throws, or an empty string if f returns
// normally, so a comparison with "" asserts success. Anything not derived from std::exception
// passes through to the test framework.
template <typename F>
std::string error_of(F f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

boost::shared_ptr<unicode_db> open_unicode(const std::string& path) { return boost::make_shared<unicode_db>(path); }

// Every BBT leaf entry, in key order.
void collect(const pstlib::btree_node<unsigned long long, pstlib::BBTLEAFENTRY_INFO>& n,
             std::vector<pstlib::BBTLEAFENTRY_INFO>& out) {
  if (auto leaf = dynamic_cast<const pstlib::btree_node_leaf<unsigned long long, pstlib::BBTLEAFENTRY_INFO>*>(&n)) {
    for (unsigned int i = 0; i < leaf->num_values(); ++i) out.push_back(leaf->get_value(i));
    return;
  }
  auto nonleaf = dynamic_cast<const pstlib::btree_node_nonleaf<unsigned long long, pstlib::BBTLEAFENTRY_INFO>*>(&n);
  for (unsigned int i = 0; i < nonleaf->num_values(); ++i) collect(*nonleaf->get_child(i), out);
}

TEST(DatabaseIds, AllocationFollowsTheHeaderCounters) {
  std::string dir = test_support::OutputDir("ndb/db_ids");
  auto db = open_unicode(ndb_test::make_empty(dir, "ids.pst", pstlib::pst_format_unicode));
  // Block ids move in steps of 4 and bit 1 marks an internal block: from 4 the internal id is 4 |
  // 2 = 6 and the counter goes to 8, which the next external block gets unchanged.
  db->header().set_bid_next_b(4);
  EXPECT_EQ(db->alloc_bid(true), 6u);
  EXPECT_EQ(db->header().bid_next_b(), 8u);
  EXPECT_EQ(db->alloc_bid(false), 8u);
  // Page ids have their own counter, which hands out its current value and moves by one.
  unsigned long long page = db->header().bid_next_p();
  EXPECT_EQ(db->alloc_page_bid(), page);
  EXPECT_EQ(db->header().bid_next_p(), page + 1);

  // The node counter is raised before use: 0x400 becomes 0x401, and 0x401 << 5 | 0x04 gives
  // 0x8024.
  db->header().set_nid_counter(0x04, 0x400);
  EXPECT_EQ(db->alloc_nid(0x04), 0x8024u);
  EXPECT_EQ(db->header().nid_counter(0x04), 0x401u);
  // make_nid takes the index from its caller, 7 << 5 | 0x0D = 0xED, and still moves that type's
  // counter by one.
  unsigned int before = db->header().nid_counter(0x0D);
  EXPECT_EQ(db->make_nid(0x0D, 7), 0xEDu);
  EXPECT_EQ(db->header().nid_counter(0x0D), before + 1);
  // The type fills the low five bits of a node id, so 31 is the largest that fits.
  EXPECT_THROW(db->alloc_nid(32), std::invalid_argument);
}

TEST(DatabaseIds, AnsiCountersAre32Bit) {
  std::string dir = test_support::OutputDir("ndb/db_ids_ansi");
  auto db = boost::make_shared<ansi_db>(ndb_test::make_empty(dir, "ids.pst", pstlib::pst_format_ansi));
  // The last multiple of 4 in 32 bits is still handed out; adding 4 then gives 2^32, which the
  // field stores as 0.
  db->header().set_bid_next_b(0xFFFFFFFC);
  EXPECT_EQ(db->alloc_bid(false), 0xFFFFFFFCu);
  EXPECT_EQ(db->header().bid_next_b(), 0u);  // wraps with the field's width
}

TEST(DatabaseLookup, NodesAndBlocksOfANewFile) {
  std::string dir = test_support::OutputDir("ndb/db_lookup");
  std::string path = ndb_test::make_empty(dir, "lookup.pst", pstlib::pst_format_unicode);
  auto db = open_unicode(path);
  EXPECT_EQ(db->get_version(), 23);
  EXPECT_EQ(db->lookup_node_info(0x201).bidData, 4u);
  EXPECT_TRUE(db->node_exists(0x1E1));
  EXPECT_FALSE(db->node_exists(0x21));
  // The exception's template argument follows the key: unsigned int for node ids, the 64-bit type
  // for block ids.
  EXPECT_THROW(db->lookup_node_info(0x21), pstlib::key_not_found<unsigned int>);
  EXPECT_THROW(db->lookup_node(0x21), pstlib::key_not_found<unsigned int>);
  EXPECT_EQ(db->lookup_block_info(5).ref.bid, 4u);  // bit 0 is ignored
  EXPECT_TRUE(db->block_exists(4));
  EXPECT_FALSE(db->block_exists(8));
  EXPECT_THROW(db->lookup_block_info(8), pstlib::key_not_found<unsigned long long>);
  EXPECT_EQ(db->lookup_node(0x201)->get_id(), 0x201u);
}

TEST(DatabaseLookup, BlockZeroNeedsNoTree) {
  std::string dir = test_support::OutputDir("ndb/db_lookup_zero");
  auto db = open_unicode(ndb_test::make_empty(dir, "zero.pst", pstlib::pst_format_unicode));
  // The offset comes to 0x42200, the 512 bytes just below 0x42400. With the BBT root pointing
  // there, a lookup that touches the tree has to fail.
  pstlib::BREF nowhere = {0x33, 0x4400 + 0x3E000 - 512};  // no page there
  db->header().set_bbt_root(nowhere);
  pstlib::BBTLEAFENTRY_INFO zero = db->lookup_block_info(0);
  EXPECT_EQ(zero.ref.bid, 0u);
  EXPECT_EQ(zero.ref.ib, 0u);
  EXPECT_EQ(zero.cb, 0u);
  EXPECT_EQ(zero.cRef, 0u);
  // Shows that the root really is unreadable, so the zero entry above cannot have come from the
  // tree.
  EXPECT_THROW(db->lookup_block_info(4), pstlib::unexpected_page);
}

TEST(DatabaseLookup, RootOfTheWrongTypeIsRefusedAndRetried) {
  std::string dir = test_support::OutputDir("ndb/db_root_type");
  auto db = open_unicode(ndb_test::make_empty(dir, "roots.pst", pstlib::pst_format_unicode));
  pstlib::BREF bbt = db->header().bbt_root();
  // The NBT root is a well-formed page at a valid place, so the type check is what stops the read.
  db->header().set_bbt_root(db->header().nbt_root());
  EXPECT_EQ(error_of([&] { db->get_bbt_root(); }), "page_type != page_type_bbt");
  db->header().set_bbt_root(bbt);
  EXPECT_TRUE(db->get_bbt_root() != nullptr);  // the failed read left nothing behind
  pstlib::BREF nbt = db->header().nbt_root();
  EXPECT_EQ(error_of([&] { db->read_nbt_page(bbt); }), "page_type != page_type_nbt");
  // The roots of a new file are leaf pages. The nonleaf readers refuse them with the same text as
  // a page of the wrong tree, although here the tree is right and the level is not.
  EXPECT_EQ(error_of([&] { db->read_nbt_nonleaf_page(nbt); }), "page_type != page_type_nbt");
  EXPECT_EQ(error_of([&] { db->read_bbt_nonleaf_page(bbt); }), "page_type != page_type_bbt");
  EXPECT_EQ(error_of([&] { db->read_nbt_leaf_page(nbt); }), "");
  EXPECT_EQ(error_of([&] { db->read_bbt_leaf_page(bbt); }), "");
}

TEST(DatabaseNodes, CreateNodeRefusesAnExistingId) {
  std::string dir = test_support::OutputDir("ndb/db_create_node");
  auto db = open_unicode(ndb_test::make_empty(dir, "nodes.pst", pstlib::pst_format_unicode));
  try {
    db->create_node(0x201);
    // FAIL records the failure and returns from the test without throwing, so the catch below
    // cannot hide it.
    FAIL() << "created";
  } catch (const pstlib::duplicate_key<unsigned int>& e) {
    EXPECT_EQ(e.which(), 0x201u);
    EXPECT_STREQ(e.what(), "Node already exists");
  }
  pstlib::node created = db->create_node(0x22);
  EXPECT_EQ(created->get_id(), 0x22u);
  // A new node has no data block yet, which is written as block id 0.
  EXPECT_EQ(created->get_data_id(), 0u);
  EXPECT_FALSE(db->node_exists(0x22));  // unknown to the NBT until saved
}

// Blocks of every kind written by hand at known places and read back by entry.
class DatabaseBlocks : public ::testing::Test {
 protected:
  // Entries are filled in as {{id, offset}, size, reference count} and passed straight to the read
  // calls; none is added to the BBT. Ids 0x46, 0x4A and 0x56 have bit 1 set and are internal, 0x50
  // is external. The 0x100 spacing leaves room for each block with its trailer and padding.
  void SetUp() override {
    dir = test_support::OutputDir("ndb/db_blocks");
    path = ndb_test::make_empty(dir, "blocks.bin", pstlib::pst_format_unicode, pstlib::crypt_cyclic);
    db = open_unicode(path);
    // Byte 0 is the block type and byte 1 the level, left at 0 for a leaf. The entry maps node
    // 0x3F to data block 0x100, and its last eight bytes stay zero because the node has no
    // subnodes.
    std::vector<unsigned char> sl(8 + 24, 0);  // SLBLOCK with one entry
    sl[0] = 2;
    pstlib::write_le<unsigned short>(&sl[2], 1);
    pstlib::write_le<unsigned int>(&sl[8], 0x3F);
    pstlib::write_le<unsigned long long>(&sl[16], 0x100);
    db->io().write_block(0x46, 0x10000, sl, false);
    sl_entry = {{0x46, 0x10000}, static_cast<unsigned short>(sl.size()), 2};

    // Level 1 with 16-byte entries. The key repeats the first node id of the leaf, 0x3F, and the
    // value is the leaf's block id.
    std::vector<unsigned char> si(8 + 16, 0);  // SIBLOCK naming it
    si[0] = 2;
    si[1] = 1;
    pstlib::write_le<unsigned short>(&si[2], 1);
    pstlib::write_le<unsigned int>(&si[8], 0x3F);
    pstlib::write_le<unsigned long long>(&si[16], 0x46);
    db->io().write_block(0x4A, 0x10100, si, false);
    si_entry = {{0x4A, 0x10100}, static_cast<unsigned short>(si.size()), 2};

    std::vector<unsigned char> data(100);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i + 1);
    // The fixture's one external block and the one written with true as the last argument; its
    // bytes must come back equal to plain.
    db->io().write_block(0x50, 0x10200, data, true);
    external_entry = {{0x50, 0x10200}, 100, 2};
    plain = data;

    // Same type as an XXBLOCK but level 1. The total at offset 4 has to agree with the child's 100
    // bytes.
    std::vector<unsigned char> x(8 + 8, 0);  // XBLOCK over the external block
    x[0] = 1;
    x[1] = 1;
    pstlib::write_le<unsigned short>(&x[2], 1);
    pstlib::write_le<unsigned int>(&x[4], 100);
    pstlib::write_le<unsigned long long>(&x[8], 0x50);
    db->io().write_block(0x56, 0x10300, x, false);
    x_entry = {{0x56, 0x10300}, static_cast<unsigned short>(x.size()), 2};
  }

  std::string dir, path;
  boost::shared_ptr<unicode_db> db;
  pstlib::BBTLEAFENTRY_INFO sl_entry, si_entry, external_entry, x_entry;
  std::vector<unsigned char> plain;
};

TEST_F(DatabaseBlocks, ReadBlockTellsTheKindsApart) {
  // Three of the four ids are internal, so the id alone cannot tell them apart: type 2 with level
  // 0 or 1 gives the subnode blocks, type 1 the extended block.
  EXPECT_TRUE(boost::dynamic_pointer_cast<pstlib::subnode_leaf_block>(db->read_block(db, sl_entry)));
  EXPECT_TRUE(boost::dynamic_pointer_cast<pstlib::subnode_nonleaf_block>(db->read_block(db, si_entry)));
  EXPECT_TRUE(boost::dynamic_pointer_cast<pstlib::extended_block>(db->read_block(db, x_entry)));
  auto external = boost::dynamic_pointer_cast<pstlib::external_block>(db->read_block(db, external_entry));
  ASSERT_TRUE(external);
  EXPECT_EQ(external->get_data(), plain);  // decoded with the cyclic method
  auto x = db->read_extended_block(db, x_entry);
  EXPECT_EQ(x->get_total_size(), 100u);
  EXPECT_EQ(x->get_child_id(0), 0x50u);
}

TEST_F(DatabaseBlocks, KindChecks) {
  EXPECT_EQ(error_of([&] { db->read_data_block(db, sl_entry); }), "extended block expected");
  // An internal id of size zero is refused as well, instead of passing for an empty data block.
  pstlib::BBTLEAFENTRY_INFO empty_internal = {{0x5A, 0x10400}, 0, 2};
  EXPECT_EQ(error_of([&] { db->read_data_block(db, empty_internal); }), "extended block expected");
  pstlib::BBTLEAFENTRY_INFO beyond = {{0x5E, 0x7FFFFFC0}, 40, 2};  // a damaged entry
  EXPECT_EQ(error_of([&] { db->read_data_block(db, beyond); }), "nonsensical block location; past eof");
  EXPECT_EQ(error_of([&] { db->read_block(db, beyond); }), "nonsensical block location; past eof");
  EXPECT_EQ(error_of([&] { db->read_extended_block(db, external_entry); }), "internal bid expected");
  EXPECT_EQ(error_of([&] { db->read_external_block(db, x_entry); }), "External BID expected");
  // The two texts read in opposite senses: the first states the condition that was found, the
  // second the one that was required.
  EXPECT_EQ(error_of([&] { db->read_subnode_leaf_block(db, si_entry); }), "psub->level != 0");
  EXPECT_EQ(error_of([&] { db->read_subnode_nonleaf_block(db, sl_entry); }), "psub->level == 1");
  // Block id 0 stands for no block, so these readers return an empty object instead of failing.
  pstlib::BBTLEAFENTRY_INFO none = {{0, 0}, 0, 0};
  EXPECT_EQ(db->read_external_block(db, none)->get_total_size(), 0u);
  EXPECT_EQ(db->read_subnode_block(db, none)->num_values(), 0u);
}

TEST_F(DatabaseBlocks, PendingBlocksAreServedFromMemory) {
  boost::shared_ptr<pstlib::data_block> placed = db->read_external_block(db, external_entry);
  pstlib::pending_data_block_map pending;
  pending[0x50] = placed;
  db->merge_pending_data_blocks(pending);
  // Covers data bytes 64 to 99 and the trailer at the end of the 128-byte block, so a read from
  // disk could not give the old content.
  std::vector<unsigned char> zeros(64, 0);
  db->io().write(zeros, 0x10200 + 64);  // the copy on disk is gone
  EXPECT_EQ(db->read_data_block(db, external_entry), placed);
  // Ids already pending keep their block.
  pending[0x50] = db->create_external_block(db, 10);
  db->merge_pending_data_blocks(pending);
  EXPECT_EQ(db->read_data_block(db, external_entry), placed);

  // Subnode blocks have a pending map of their own. The copy on disk is intact here, so the
  // pointer comparison is what shows where the block came from.
  boost::shared_ptr<pstlib::subnode_block> sub = db->read_subnode_block(db, sl_entry);
  pstlib::pending_subnode_block_map pending_sub;
  pending_sub[0x46] = sub;
  db->merge_pending_subnode_blocks(pending_sub);
  EXPECT_EQ(db->read_subnode_block(db, sl_entry), sub);
}

TEST_F(DatabaseBlocks, NewBlocksAreTouchedWithTheFormatsGeometry) {
  auto external = db->create_external_block(db, 10);
  EXPECT_EQ(external->get_total_size(), 10u);
  // An 8192-byte block less its 16-byte trailer.
  EXPECT_EQ(external->get_max_size(), 8176u);
  EXPECT_TRUE(external->is_dirty());
  EXPECT_FALSE(pstlib::bid_is_internal(external->get_id()));
  auto x = db->create_xblock(db, external);
  EXPECT_EQ(x->get_total_size(), 10u);
  EXPECT_TRUE(pstlib::bid_is_internal(x->get_id()));
  EXPECT_EQ(db->create_xxblock(db, x)->get_level(), 2);
  // One XBLOCK holds (8176 - 8) / 8 = 1021 child ids, and 1021 * 8176 = 8347696 bytes. One byte
  // more needs a second level.
  EXPECT_EQ(db->create_extended_block(db, 8347696)->get_level(), 1);
  EXPECT_EQ(db->create_extended_block(db, 8347697)->get_level(), 2);
  auto leaf = db->read_subnode_block(db, sl_entry);
  auto root = db->create_subnode_nonleaf_block({leaf});
  EXPECT_EQ(root->num_values(), 1u);
  // A parent's key is the first key of its child, here the node id in the fixture's leaf.
  EXPECT_EQ(root->get_key(0), 0x3Fu);
}

TEST(DatabasePages, NewRootOverSplitChildren) {
  std::string dir = test_support::OutputDir("ndb/db_new_root");
  auto db = open_unicode(ndb_test::make_empty(dir, "root.pst", pstlib::pst_format_unicode));
  boost::shared_ptr<pstlib::nbt_page> leaf = db->get_nbt_root();
  // Read before the page is made, because creating it uses up this id.
  unsigned long long next_page = db->header().bid_next_p();
  auto root = db->create_nbt_nonleaf_page({leaf});
  EXPECT_EQ(root->get_level(), 1);
  // 488 bytes of entries at 24 bytes each hold 20; the ANSI page below has 496 bytes at 12 each,
  // which hold 41.
  EXPECT_EQ(root->get_max_entries(), 20u);
  EXPECT_EQ(root->get_key(0), 0x1E1u);
  EXPECT_EQ(root->get_entry(0).ref, leaf->get_bref());
  EXPECT_TRUE(root->is_dirty());
  // A new page has its id at once but no place in the file, so the offset stays 0.
  EXPECT_EQ(root->get_bref().ib, 0u);
  EXPECT_EQ(root->get_bref().bid, next_page);
  auto ansi = boost::make_shared<ansi_db>(ndb_test::make_empty(dir, "root-ansi.pst", pstlib::pst_format_ansi));
  EXPECT_EQ(ansi->create_bbt_nonleaf_page({ansi->get_bbt_root()})->get_max_entries(), 41u);
}

// Rewriting an unchanged root leaf leaves a file that reads the same.
TEST(DatabasePages, LeafPageWrittenAndReadBack) {
  std::string dir = test_support::OutputDir("ndb/db_page_write");
  for (auto format : {pstlib::pst_format_ansi, pstlib::pst_format_unicode}) {
    std::string path = ndb_test::make_empty(dir, format == pstlib::pst_format_ansi ? "a.pst" : "u.pst", format);
    {
      // The database and the leaf live in this inner scope, so both are released before the file
      // is opened again.
      pstlib::shared_db_ptr db = pstlib::open_database(path);
      auto leaf = boost::dynamic_pointer_cast<pstlib::nbt_leaf_page>(db->get_nbt_root());
      ASSERT_TRUE(leaf);
      // Set by hand because nothing was changed; the cleared flag afterwards must then come from
      // the write.
      leaf->set_dirty(true);
      db->write_nbt_leaf_page(leaf);
      EXPECT_FALSE(leaf->is_dirty());
    }
    pstlib::shared_db_ptr again = pstlib::open_database(path);
    EXPECT_EQ(again->get_version() > 19, format == pstlib::pst_format_unicode);
    EXPECT_EQ(again->lookup_node_info(0x201).bidData, 4u);
    EXPECT_EQ(again->lookup_node_info(0x1E1).bidData, 0u);
  }
}

}  // namespace

namespace {

TEST(DatabaseContexts, ChildSharesTheFileAndDrawsIdsFromItsParent) {
  std::string dir = test_support::OutputDir("ndb/db_child");
  auto parent = open_unicode(ndb_test::make_empty(dir, "child.pst", pstlib::pst_format_unicode));
  parent->header().set_nid_counter(0x04, 0x400);
  pstlib::shared_db_ptr child = parent->create_context();
  EXPECT_EQ(child->get_version(), 23);
  EXPECT_EQ(child->lookup_node_info(0x201).bidData, 4u);  // starts from the parent's tree
  // The counter goes from 0x400 to 0x401 for the child and to 0x402 for the parent, and 0x402 << 5
  // | 0x04 = 0x8044. Separate counters would give the same id twice.
  EXPECT_EQ(child->alloc_nid(0x04), 0x8024u);
  EXPECT_EQ(parent->alloc_nid(0x04), 0x8044u);  // one counter for both
  unsigned long long bid = child->alloc_bid(false);
  EXPECT_EQ(parent->alloc_bid(false), bid + 4);
  EXPECT_EQ(child->get_nbt_root(), parent->get_nbt_root());  // the same pages until one side changes them

  // The child keeps its parent alive; releasing it leaves the parent usable.
  boost::weak_ptr<pstlib::db_context> weak_parent = parent;
  // Drops the test's own reference, leaving the child's. The parent must then go with the child,
  // which also shows that the two do not hold each other in a cycle.
  parent.reset();
  EXPECT_FALSE(weak_parent.expired());
  child.reset();
  EXPECT_TRUE(weak_parent.expired());
}

}  // namespace
