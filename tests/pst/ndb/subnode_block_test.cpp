// Subnode blocks: a model run against std::map in both formats through the
// SLBLOCK capacity into SIBLOCKs, copy-on-write of shared blocks, and the
// stored layout with its damaged forms.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "tests/pst/ndb/tree_fake_db.h"

namespace {

using namespace pstlib;
using tree_test::fake_db;

// Makes an entry whose ids follow from the salt, so a mixed-up entry shows. The subnode id is set
// only when salt is a multiple of 3: salt 1 gives data 8 and no subnode block, salt 3 gives data
// 16 and subnode block 18.
SLENTRY_INFO entry_for(unsigned int nid, unsigned int salt) { return SLENTRY_INFO{nid, 4ull * salt + 4, salt % 3 ? 0 : 4ull * salt + 6}; }

bool same(const SLENTRY_INFO& a, const SLENTRY_INFO& b) {
  return a.nid == b.nid && a.bidData == b.bidData && a.bidSub == b.bidSub;
}

// Runs each typed test once per format, T being the width of a stored id. The helpers apply
// changes as a node would and compare the resulting tree with a std::map.
template <typename T>
class SubnodeBlockTest : public ::testing::Test {
 protected:
  typedef subnode_block::block_ptr block_ptr;
  boost::shared_ptr<fake_db<T>> db = fake_db<T>::make();

  // Block id 0 stands for no block, and reading it gives an empty leaf to start from.
  block_ptr empty_root() { return db->read_subnode_block(db, BBTLEAFENTRY_INFO{BREF{0, 0}, 0, 0}); }
  // The way a node applies an insert to its subnode root.
  void insert(block_ptr& root, unsigned int nid, const SLENTRY_INFO& info) {
    // The caller must take the returned block as its new root, since a shared block is copied and
    // not changed in place. A second block comes back only on a split, and then a new level is put
    // over the two.
    const subnode_block::insert_result changed = root->insert(nid, info);
    root = changed.first;
    if (changed.second) root = db->create_subnode_nonleaf_block(std::vector<block_ptr>{changed.first, changed.second});
  }
  // Walks the leaves in key order beside the model. The check inside the loop catches extra
  // entries in the tree, the one after it catches missing ones.
  static void expect_equal(const subnode_block& root, const std::map<unsigned int, SLENTRY_INFO>& model) {
    btree_node_iter<unsigned int, SLENTRY_INFO> it, end;
    it.init(root, false);
    end.init(root, true);
    auto m = model.begin();
    for (; it != end; it.leaf->next(it), ++m) {
      ASSERT_NE(model.end(), m);
      ASSERT_EQ(m->first, it.leaf->get_key(static_cast<unsigned int>(it.pos)));
      ASSERT_TRUE(same(m->second, it.leaf->get_value(static_cast<unsigned int>(it.pos))));
    }
    ASSERT_EQ(model.end(), m);
  }
  // Checks order and size, then each child against its parent's entry. The entry must hold the
  // child's first key and current id; a copied child gets a new id, so a parent that was not
  // updated fails here. Children must sit exactly one level lower, and none may be empty.
  static void expect_well_formed(const subnode_block& b) {
    ASSERT_LE(b.num_values(), b.get_max_entries());
    for (unsigned int i = 1; i < b.num_values(); ++i) ASSERT_LT(b.get_key(i - 1), b.get_key(i));
    if (b.get_level() == 0) return;
    const subnode_nonleaf_block& si = static_cast<const subnode_nonleaf_block&>(b);
    for (unsigned int i = 0; i < si.num_values(); ++i) {
      const subnode_block& child = *si.get_child_block(i);
      ASSERT_EQ(si.get_key(i), child.get_key(0));
      ASSERT_EQ(si.get_entry(i).bid, child.get_id());
      ASSERT_EQ(b.get_level(), child.get_level() + 1);
      expect_well_formed(child);
    }
  }
};

typedef ::testing::Types<unsigned int, unsigned long long> Formats;
TYPED_TEST_SUITE(SubnodeBlockTest, Formats);

// Ascending nids (as a node allocates them) past the leaf capacity several
// times, then random churn; a snapshot held part-way keeps its contents.
TYPED_TEST(SubnodeBlockTest, ModelRunIntoSiblockWithSharedSnapshot) {
  typedef typename TestFixture::block_ptr block_ptr;
  const unsigned int capacity = static_cast<unsigned int>(ndb_capacities<TypeParam>::slblock_max_entries);
  std::mt19937 rng(5);
  block_ptr root = this->empty_root();
  std::map<unsigned int, SLENTRY_INFO> model;
  for (unsigned int i = 1; i <= 3 * capacity + 2; ++i) {
    // The low five bits of a nid are its type and the rest its index, so i = 1 gives 0x3F and i =
    // 2 gives 0x5F, always ascending.
    const unsigned int nid = (i << 5) | 0x1F;
    this->insert(root, nid, entry_for(nid, i));
    model[nid] = entry_for(nid, i);
    if (i == capacity) {
      EXPECT_EQ(0, root->get_level());
    }
    if (i == capacity + 1) {
      ASSERT_EQ(1, root->get_level()) << "the first split makes an SIBLOCK root";
      ASSERT_EQ(2u, root->num_values());
      // Appending past a full leaf moves only the new entry to the sibling and leaves the first
      // leaf full, so ascending nids pack the leaves tightly.
      EXPECT_EQ(1u, static_cast<subnode_nonleaf_block&>(*root).get_child_block(1)->num_values());
    }
  }
  // This second reference makes the whole tree shared. The changes below must copy the blocks they
  // touch, or the snapshot would change too.
  block_ptr snapshot = root;
  const std::map<unsigned int, SLENTRY_INFO> snapshot_model = model;
  const unsigned long long snapshot_id = root->get_id();

  const unsigned int top = 3 * capacity + 2;
  for (int step = 0; step < 3000; ++step) {
    // Indexes run up to 200 past the last one inserted, so some steps hit nids that were never
    // there. The generator has a fixed seed, which makes a failure repeatable.
    const unsigned int nid = ((1 + rng() % (top + 200)) << 5) | 0x1F;
    const unsigned int op = rng() % 3;
    if (op == 0) {
      // Inserting a nid that is already present replaces its entry, as the assignment to the model
      // does.
      this->insert(root, nid, entry_for(nid, step));
      model[nid] = entry_for(nid, step);
    } else if (op == 1 && model.count(nid)) {
      root = root->modify(nid, entry_for(nid, step + 7));
      model[nid] = entry_for(nid, step + 7);
    } else if (model.count(nid)) {
      root = root->remove(nid);
      model.erase(nid);
      // Removing the last entry returns null and not an empty block, so the caller has to start a
      // new root.
      if (!root) root = this->empty_root();
    } else {
      // Reached for a remove or a modify of an absent nid. Both must throw and leave the tree as
      // it was.
      EXPECT_THROW(root->remove(nid), key_not_found<unsigned int>);
      EXPECT_THROW(root->modify(nid, entry_for(nid, 1)), key_not_found<unsigned int>);
    }
  }
  this->expect_equal(*root, model);
  this->expect_well_formed(*root);
  for (const auto& entry : model) EXPECT_TRUE(same(entry.second, root->lookup(entry.first)));
  this->expect_equal(*snapshot, snapshot_model);
  EXPECT_EQ(snapshot_id, snapshot->get_id());
}

// A clone carries the registered id of the block it copies; a split sibling
// and a new root start unregistered.
TYPED_TEST(SubnodeBlockTest, CloneKeepsRegisteredIdOfTheBlockItCopies) {
  typedef typename TestFixture::block_ptr block_ptr;
  block_ptr root = this->empty_root();
  this->insert(root, 0x3F, entry_for(0x3F, 1));
  // Gives the root the state of a stored block: its own id is registered and it has no unsaved
  // changes.
  root->set_registered_id(root->get_id());  // as after a save
  root->set_dirty(false);
  const unsigned long long saved = root->get_id();
  block_ptr queue = root;  // the commit queue's reference
  // The queue still holds the root, so the insert goes to a copy. The original keeps its single
  // entry; the copy has a new id but remembers the saved one.
  block_ptr changed = root->insert(0x5F, entry_for(0x5F, 2)).first;
  EXPECT_NE(root, changed);
  EXPECT_EQ(1u, root->num_values());
  EXPECT_EQ(saved, changed->get_registered_id());
  EXPECT_NE(saved, changed->get_id());
  EXPECT_TRUE(changed->is_internal());
  EXPECT_EQ(2ull, changed->get_id() & 2) << "subnode block ids carry the internal bit";
}

// ---- stored layout ----

TEST(SubnodeBlockFormat, StoredSizesAndFieldWidths) {
  auto udb = fake_db<unsigned long long>::make();
  auto adb = fake_db<unsigned int>::make();
  std::vector<subnode_leaf_block::entry_type> three;
  for (unsigned int i = 1; i <= 3; ++i) three.push_back(std::make_pair(i << 5, entry_for(i << 5, i)));
  subnode_leaf_block unicode_leaf(udb, BBTLEAFENTRY_INFO{BREF{0x102, 0}, 0, 0}, three, 340);
  const std::vector<unsigned char> sl = format_subnode_block<unsigned long long>(unicode_leaf);
  // A header of 8 bytes and three entries of 24 make 80. The header is type, level, a 2-byte count
  // and 4 bytes of padding.
  EXPECT_EQ(80u, sl.size());
  EXPECT_EQ(2, sl[0]);
  EXPECT_EQ(0, sl[1]);
  EXPECT_EQ(3, read_le<unsigned short>(&sl[2]));
  EXPECT_EQ(0u, read_le<unsigned int>(&sl[4]));
  EXPECT_EQ(0x20u, read_le<unsigned long long>(&sl[8])) << "nid in 8 bytes, upper 4 zero";
  // Salt 1 gives the data id 4 * 1 + 4 = 8, stored right after the 8-byte nid.
  EXPECT_EQ(8u, read_le<unsigned long long>(&sl[16]));

  std::vector<subnode_nonleaf_block::entry_type> keys{{0x20, 0x106}, {0x40, 0x10A}, {0x60, 0x10E}};
  subnode_nonleaf_block ansi_si(adb, BBTLEAFENTRY_INFO{BREF{0x102, 0}, 0, 0}, 1, keys, 1021);
  const std::vector<unsigned char> si = format_subnode_block<unsigned int>(ansi_si);
  // ANSI has no padding in the header and entries of two 4-byte fields: 4 + 3 * 8 = 28. The second
  // entry therefore starts at byte 12.
  EXPECT_EQ(28u, si.size());
  EXPECT_EQ(1, si[1]);
  EXPECT_EQ(0x40u, read_le<unsigned int>(&si[4 + 8]));
  EXPECT_EQ(0x10Au, read_le<unsigned int>(&si[4 + 8 + 4]));

  // Both read back as they were written.
  auto leaf = build_subnode_block<unsigned long long>(udb, BBTLEAFENTRY_INFO{BREF{0x102, 0x40}, 80, 2}, sl);
  ASSERT_EQ(3u, leaf->num_values());
  EXPECT_EQ(0x102u, leaf->get_id());
  // A block built from stored bytes counts as registered under its own id and unchanged, unlike
  // one made by a split.
  EXPECT_EQ(0x102u, leaf->get_registered_id());
  EXPECT_FALSE(leaf->is_dirty());
  EXPECT_EQ(0x60u, leaf->lookup(0x60).nid);
  auto nonleaf = build_subnode_nonleaf_block<unsigned int>(adb, BBTLEAFENTRY_INFO{BREF{0x102, 0x40}, 28, 2}, si);
  EXPECT_EQ(0x10Eull, nonleaf->get_entry(2).bid);
}

TEST(SubnodeBlockFormat, DamagedBlocksAreRefused) {
  auto db = fake_db<unsigned long long>::make();
  // The smallest useful leaf: type 2, level 0 and one zeroed entry, 32 bytes in all. Each damaged
  // form below differs from it in one respect.
  std::vector<unsigned char> good(8 + 24, 0);
  good[0] = 2;
  good[2] = 1;
  struct Case {
    const char* what;
    std::vector<unsigned char> data;
    // The size from the BBT entry is passed apart from the data, so a cb of 6 is refused although
    // 32 bytes are there. Two entries would need 8 + 2 * 24 = 56 bytes, more than the 32 given.
    unsigned short cb;
    int kind;  // 0 any, 1 leaf required, 2 nonleaf required
    const char* text;
  };
  std::vector<unsigned char> many = good;
  many[2] = 2;  // two entries in room for one
  std::vector<unsigned char> xblock = good;
  xblock[0] = 1;
  const Case cases[] = {
      {"cEnt past cb", many, 32, 0, "nonsensical subnode block entry count"},
      {"cb shorter than the header", good, 6, 0, "subnode block expected"},
      {"an XBLOCK", xblock, 32, 0, "subnode block expected"},
      {"leaf wanted", [&] { auto v = good; v[1] = 1; return v; }(), 32, 1, "psub->level != 0"},
      {"nonleaf wanted", good, 32, 2, "psub->level == 1"},
  };
  for (const Case& c : cases) {
    const BBTLEAFENTRY_INFO info{BREF{0x106, 0x40}, c.cb, 2};
    try {
      if (c.kind == 0) build_subnode_block<unsigned long long>(db, info, c.data);
      if (c.kind == 1) build_subnode_leaf_block<unsigned long long>(db, info, c.data);
      if (c.kind == 2) build_subnode_nonleaf_block<unsigned long long>(db, info, c.data);
      // Reached only when the builder accepts the block. Unlike FAIL(), this lets the remaining
      // cases run.
      ADD_FAILURE() << c.what;
    } catch (const unexpected_block& e) {
      EXPECT_STREQ(c.text, e.what()) << c.what;
    }
  }
  // More entries than the capacity (an ANSI SIBLOCK fits 1022) is still read whole.
  auto adb = fake_db<unsigned int>::make();
  // 4 + 1022 * 8 = 8180 bytes, one entry above the 1021 used when writing. Stored blocks are
  // bounded by their size, not by that capacity.
  std::vector<unsigned char> full(4 + 1022 * 8, 0);
  full[0] = 2;
  full[1] = 1;
  write_le<unsigned short>(&full[2], 1022);
  for (unsigned int i = 0; i < 1022; ++i) write_le<unsigned int>(&full[4 + 8 * i], (i + 1) << 5);
  auto block = build_subnode_block<unsigned int>(adb, BBTLEAFENTRY_INFO{BREF{0x106, 0x40}, 8180, 2}, full);
  EXPECT_EQ(1022u, block->num_values());
  EXPECT_EQ(1021u, block->get_max_entries());
}

TEST(SubnodeBlockFormat, ChildAtWrongLevelIsRefused) {
  auto db = fake_db<unsigned long long>::make();
  std::vector<unsigned char> si(8 + 16, 0);
  si[0] = 2;
  si[1] = 1;
  si[2] = 1;
  write_le<unsigned long long>(&si[8], 0x20);
  // The only entry names the block itself. Without a level check a lookup would descend into the
  // same block without end.
  write_le<unsigned long long>(&si[16], 0x106);  // itself
  db->disk_blocks[0x106] = si;
  db->bbt[0x106] = BBTLEAFENTRY_INFO{BREF{0x106, 0x40}, 24, 2};
  // Reading the root alone succeeds, since its bytes are well formed. The error appears when the
  // lookup loads the child and finds level 1 where a level 0 leaf must be.
  auto root = db->read_subnode_block_by_id(db, 0x106);
  try {
    root->lookup(0x20);
    FAIL();
  } catch (const unexpected_block& e) {
    EXPECT_STREQ("nonsensical subnode block level", e.what());
  }
}

}  // namespace
