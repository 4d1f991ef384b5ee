// Data trees: a model run against a byte vector across the external, XBLOCK
// and XXBLOCK boundaries in both formats, copy-on-write between a node and
// its copy and against the commit queue, the geometry edges, and damaged
// trees read from "disk".

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "tests/pst/ndb/tree_fake_db.h"

namespace {

using namespace pstlib;
using tree_test::fake_db;

// T picks the file format: the limits in caps and the fake database both follow from it. Each test
// gets a database of its own.
template <typename T>
class DataTreeTest : public ::testing::Test {
 protected:
  typedef ndb_capacities<T> caps;
  boost::shared_ptr<fake_db<T>> db = fake_db<T>::make();

  // Reads through the data tree from offset 0 and checks that the read was not cut short.
  static std::vector<unsigned char> all_data(node_impl& n) {
    std::vector<unsigned char> out(n.size());
    if (!out.empty()) {
      EXPECT_EQ(out.size(), n.ensure_data_block().read(out, 0));
    }
    return out;
  }
  // The shape the geometry asks for: level by size, every child but the last full.
  static void expect_shape(data_block& b) {
    const std::size_t size = b.get_total_size();
    const std::size_t page = caps::external_block_max_size;
    if (size <= page) {
      EXPECT_FALSE(b.is_internal()) << size;
      return;
    }
    ASSERT_TRUE(b.is_internal()) << size;
    extended_block& x = static_cast<extended_block&>(b);
    // Up to xblock_max_size bytes one level of children is enough; a single byte more needs the
    // second level.
    EXPECT_EQ(size <= caps::xblock_max_size ? 1 : 2, x.get_level()) << size;
    const std::size_t child = x.get_geometry().child_max_size;
    // Division rounded up. With children of 8176 bytes, 8177 bytes give (8177 + 8175) / 8176 = 2
    // children, while 16352 bytes still give 2.
    ASSERT_EQ((size + child - 1) / child, x.get_child_count()) << size;
    EXPECT_EQ((size + page - 1) / page, x.get_page_count());
  }
  // Every block the NBT reaches is in the BBT with cRef 2, and nothing else is.
  void expect_refcounts_match_reachable() {
    // Call this after commit_blocks: a block that lost its last user stays in the BBT with cRef 1
    // until then.
    for (const auto& entry : db->bbt) EXPECT_EQ(2, entry.second.cRef) << std::hex << entry.first;
    EXPECT_EQ(db->reachable_blocks(), db->bbt_ids());
  }
};

typedef ::testing::Types<unsigned int, unsigned long long> Formats;
TYPED_TEST_SUITE(DataTreeTest, Formats);

// Resizes across every boundary (and back down), writes spanning pages and
// children, saves and commits in between, and a copy of the node taken
// part-way: contents match the model, the copy keeps its bytes, the tree has
// the geometry's shape, and after a reload the BBT holds exactly the blocks
// the node reaches.
TYPED_TEST(DataTreeTest, ModelRunAcrossBoundariesWithCopyAndReload) {
  typedef typename TestFixture::caps caps;
  const std::size_t page = caps::external_block_max_size;
  const std::size_t xmax = caps::xblock_max_size;
  // The order matters as much as the values. The run climbs from no data to one page, to an XBLOCK
  // and back to one page, crosses xmax in both directions, drops to 7 bytes, jumps straight to
  // three XBLOCKs with 2 * xmax + 3, and falls back to an XBLOCK and then to nothing.
  const std::size_t sizes[] = {0,        100,      page,     page + 1, 3 * page + 17, page,
                               2 * page, xmax - 1, xmax,     xmax + 1, xmax + page + 5, xmax,
                               page + 1, page,     7,        2 * xmax + 3, 40000,    0};
  // The seed is fixed, so a failing run can be repeated exactly.
  std::mt19937 rng(11);
  node n = this->db->create_node(0x21);
  std::vector<unsigned char> model;

  std::vector<unsigned char> copy_model;
  boost::shared_ptr<node> copy;

  int round = 0;
  for (std::size_t size : sizes) {
    n->resize(size);
    // Growth is modelled as zeros. Bytes cut off by an earlier shrink must therefore not come back
    // when the node grows again.
    model.resize(size, 0);
    for (int w = 0; w < 6 && size > 0; ++w) {
      // Lengths run from 1 to 2 * page + 50, so some writes stay inside a page and others cross
      // several, and child borders with them.
      const std::size_t length = 1 + rng() % (2 * page + 50);
      const std::size_t offset = rng() % size;
      std::vector<unsigned char> bytes(length);
      for (auto& b : bytes) b = static_cast<unsigned char>(rng());
      // A write stops at the end of the data and does not grow it: with size 100 and offset 90, a
      // 500-byte write stores 10 bytes.
      const std::size_t expected = std::min(length, size - offset);
      // The offset counts from the start of the whole data. The holder is passed along so that the
      // write can put a copied block in place of a shared one.
      ASSERT_EQ(expected, n->ensure_data_block().write(bytes, static_cast<unsigned int>(offset), n->get_data_block_holder()));
      std::copy(bytes.begin(), bytes.begin() + expected, model.begin() + offset);
    }
    ASSERT_EQ(model, this->all_data(*n)) << "size " << size;
    this->expect_shape(n->ensure_data_block());
    // Saves happen after rounds 2, 5, 8 and so on. The rounds between them work on trees with
    // unsaved changes, and the round after a save starts from committed blocks.
    if (round % 3 == 2) {
      n->save();
      this->db->commit_blocks();
    }
    // Round 4 is the 3 * page + 17 size, an XBLOCK with unsaved changes. The copy shares its
    // blocks from here on, and the later rounds must not alter what it reads.
    if (round == 4) {
      copy.reset(new node(n));
      copy_model = model;
    }
    ++round;
  }
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy_model, this->all_data(**copy));

  n->resize(xmax + 9);
  model.resize(xmax + 9, 0);
  // A step of 4099 is shorter than a page, so each page gets at least one marked byte, and the
  // offset inside the page keeps moving.
  for (std::size_t i = 0; i < model.size(); i += 4099) model[i] = static_cast<unsigned char>(i >> 12);
  for (std::size_t i = 0; i < model.size(); i += 4099)
    n->write_cell_uchar(model[i], static_cast<unsigned int>(i / page), static_cast<unsigned int>(i % page));
  // The flat index is split into page and offset: with 8176-byte pages, byte 8198 is page 1,
  // offset 22.
  n->save();
  this->db->commit_blocks();
  copy.reset();

  // A fresh lookup goes through the saved entry, so this compares what was committed and not the
  // state held by n.
  node reread = this->db->lookup_node(0x21);
  EXPECT_EQ(model, this->all_data(*reread));
  this->expect_refcounts_match_reachable();
}

// A write to a block that the commit queue also holds goes to a copy with a
// fresh id; the queued block keeps its bytes, and the next save releases it.
TYPED_TEST(DataTreeTest, WriteAfterSaveLeavesQueuedBlockUnchanged) {
  node n = this->db->create_node(0x22);
  n->resize(300);
  n->write(std::vector<unsigned char>(300, 0xAA), 0, 0);
  n->save();
  const unsigned long long queued_id = n->get_data_id();
  ASSERT_EQ(1u, this->db->pending_data.count(queued_id));
  // Keeps hold of the queued block itself, so its bytes can still be read after the node has moved
  // to another one.
  boost::shared_ptr<data_block> queued = this->db->pending_data[queued_id];

  n->write(std::vector<unsigned char>(10, 0x55), 0, 5);
  EXPECT_NE(queued_id, n->get_data_id());
  // Until the next save the new block remembers the id that the node is registered under. That is
  // how the save finds the block it has to release.
  EXPECT_EQ(queued_id, n->get_data_block()->get_registered_id());
  std::vector<unsigned char> old(300);
  queued->read(old, 0);
  EXPECT_EQ(std::vector<unsigned char>(300, 0xAA), old);

  n->save();
  // Releasing takes cRef from 2 to 1 but leaves the entry in place; the commit below removes it.
  EXPECT_EQ(1, this->db->bbt[queued_id].cRef);
  EXPECT_EQ(2, this->db->bbt[n->get_data_id()].cRef);
  this->db->commit_blocks();
  EXPECT_EQ(0u, this->db->bbt.count(queued_id));
  this->expect_refcounts_match_reachable();
}

TYPED_TEST(DataTreeTest, GrowingPastXblockMaximumWrapsInXxblock) {
  typedef typename TestFixture::caps caps;
  const std::size_t xmax = caps::xblock_max_size;
  const std::size_t xmax_entries = caps::xblock_max_entries;
  node n = this->db->create_node(0x23);
  // Exactly xmax bytes still fit one XBLOCK, which fixes the border from below before the next
  // resize steps over it.
  n->resize(xmax);
  ASSERT_EQ(1, static_cast<extended_block&>(n->ensure_data_block()).get_level());
  n->resize(xmax + 1);
  extended_block& xx = static_cast<extended_block&>(n->ensure_data_block());
  ASSERT_EQ(2, xx.get_level());
  ASSERT_EQ(2u, xx.get_child_count());
  // The old tree is now the first child and is completely full, and the one extra byte sits alone
  // in the second. That child stays an XBLOCK although a single page would hold it.
  EXPECT_EQ(xmax, xx.get_child_block(0)->get_total_size());
  EXPECT_EQ(1u, xx.get_child_block(1)->get_total_size());
  EXPECT_EQ(1, static_cast<extended_block&>(*xx.get_child_block(1)).get_level()) << "XBLOCK children keep their level";
  // Pages are counted across both XBLOCKs: xmax_entries in the first and one in the second.
  EXPECT_EQ(xmax_entries + 1, xx.get_page_count());
}

// The total size is stored in 32 bits, so 0x100000000 is the first value that does not fit. The
// refusal has to come before any change: size and id are as before, first for a single block and
// then for an XBLOCK.
TYPED_TEST(DataTreeTest, TotalSizeBeyondLcbTotalIsRefused) {
  node n = this->db->create_node(0x24);
  n->resize(5000);
  const unsigned long long id = n->get_data_id();
  try {
    n->resize(0x100000000ull);
    FAIL();
  } catch (const can_not_resize& e) {
    EXPECT_STREQ("size > max_size", e.what());
  }
  EXPECT_EQ(5000u, n->size());
  EXPECT_EQ(id, n->get_data_id());
  const std::size_t three_pages = 3 * TestFixture::caps::external_block_max_size;
  n->resize(three_pages);
  EXPECT_THROW(n->resize(0x100000000ull), can_not_resize);
  EXPECT_EQ(three_pages, n->size());
}

// ---- Unicode geometry edges ----

typedef fake_db<unsigned long long> udb;

// The holder is both the block being resized and the slot that resize may point at another block.
// Here it must not: growing from 0 to 100 bytes stays within one page.
TEST(DataBlockEdges, ResizeOfSmallExternalKeepsTheBlock) {
  auto db = udb::make();
  boost::shared_ptr<data_block> holder = db->create_external_block(db, 0);
  const data_block* before = holder.get();
  EXPECT_EQ(100u, holder->resize(100, holder, true));
  EXPECT_EQ(before, holder.get());
  // The buffer starts as ones, so the zeros found afterwards must come from the block.
  std::vector<unsigned char> bytes(100, 1);
  holder->read(bytes, 0);
  EXPECT_EQ(std::vector<unsigned char>(100, 0), bytes);
}

TEST(DataBlockEdges, OneByteOverPageMakesXblockOfTwo) {
  auto db = udb::make();
  boost::shared_ptr<data_block> holder = db->create_external_block(db, 10);
  const data_block* external = holder.get();
  // 8177 is one more than the 8176 bytes a page holds. The 10-byte block is first filled up to a
  // whole page, and a second child takes the last byte.
  holder->resize(8177, holder, true);
  ASSERT_TRUE(holder->is_internal());
  extended_block& x = static_cast<extended_block&>(*holder);
  EXPECT_EQ(1, x.get_level());
  ASSERT_EQ(2u, x.get_child_count());
  EXPECT_EQ(external, x.get_child_block(0).get()) << "the block itself becomes the first child";
  EXPECT_EQ(8176u, x.get_child_block(0)->get_total_size());
  EXPECT_EQ(1u, x.get_child_block(1)->get_total_size());
}

// The third argument of resize decides. With true, 8000 bytes go back into a plain block; with
// false, the XBLOCK stays with one child, which a child of an XXBLOCK needs in order to keep its
// level.
TEST(DataBlockEdges, ShrinkingXblockCollapsesOnlyWhenAllowed) {
  auto db = udb::make();
  for (bool collapse : {true, false}) {
    boost::shared_ptr<data_block> holder = db->create_extended_block(db, 3 * 8176);
    holder->resize(8000, holder, collapse);
    EXPECT_EQ(8000u, holder->get_total_size());
    EXPECT_EQ(!collapse, holder->is_internal());
    if (!collapse) {
      EXPECT_EQ(1u, static_cast<extended_block&>(*holder).get_child_count());
    }
  }
}

TEST(DataBlockEdges, ReadsAndWritesStopAtTheEnd) {
  auto db = udb::make();
  boost::shared_ptr<data_block> holder = db->create_extended_block(db, 20000);
  std::vector<unsigned char> bytes(500, 7);
  // 19900 + 500 passes the end at 20000, so 100 bytes are moved and the count says so.
  EXPECT_EQ(100u, holder->write_raw(bytes.data(), bytes.size(), 19900, holder));
  EXPECT_EQ(100u, holder->read_raw(bytes.data(), bytes.size(), 19900));
  EXPECT_EQ(0u, holder->read_raw(bytes.data(), bytes.size(), 20000));
  // At the very end the two reads differ: read_raw returns 0, while read throws unless its buffer
  // is empty.
  EXPECT_THROW(holder->read(bytes, 20000), std::out_of_range);
  std::vector<unsigned char> nothing;
  EXPECT_EQ(0u, holder->read(nothing, 99999)) << "an empty buffer reads nothing";
}

TEST(DataBlockEdges, NewChildSlotHoldsZeroFilledFullChild) {
  auto db = udb::make();
  boost::shared_ptr<extended_block> x = db->create_extended_block(db, 3 * 8176);
  // No child exists yet, and id 0 says so. This has to be checked before get_child_block, which
  // creates the child on first use.
  EXPECT_EQ(0u, x->get_child_id(1));
  boost::shared_ptr<data_block> child = x->get_child_block(1);
  EXPECT_EQ(8176u, child->get_total_size());
  std::vector<unsigned char> bytes(8176, 1);
  child->read(bytes, 0);
  EXPECT_EQ(std::vector<unsigned char>(8176, 0), bytes);
  // The new child is dirty although nothing was written to it, since its zeros are in no stored
  // block yet.
  EXPECT_TRUE(child->is_dirty());
  try {
    x->get_child_block(3);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ("index >= m_child_blocks.size()", e.what());
  }
  // An external block is its own single page, so page 0 is the last valid index.
  try {
    child->get_page(1);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ("index > 0", e.what());
  }
}

TEST(DataBlockEdges, TypedAccessChecksBothEnds) {
  auto db = udb::make();
  node n = db->create_node(0x41);
  std::vector<unsigned char> one(1);
  // Each case holds its call as a function, so the loops can run it inside a try and compare the
  // exact text.
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* text;
  };
  // In a node without data, offset 0 is already past the end.
  const Case empty_cases[] = {
      {"read", [&] { n->read(one, 0, 0); }, "offset >= size()"},
      {"write", [&] { n->write(one, 0, 0); }, "offset >= size()"},
  };
  for (const Case& c : empty_cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(c.text, e.what()) << c.what;
    }
  }
  n->resize(10);
  // Bytes 8 and 9 are the last two of ten, so an access that ends exactly at the size is accepted.
  n->write_cell_ushort(0xBEEF, 0, 8);
  EXPECT_EQ(0xBEEF, n->read_ushort(0, 8));
  EXPECT_EQ(0xEF, n->read_cell_uchar(0, 8)) << "little-endian";
  // The first two start inside the ten bytes but end at 11 and 12. The third starts at 10, and the
  // check of the offset alone comes first, hence its different text.
  const Case cases[] = {
      {"u16 at 9", [&] { n->read_cell_ushort(0, 9); }, "sizeof(T) + offset >= size()"},
      {"u32 at 8", [&] { n->write_cell_uint(1, 0, 8); }, "sizeof(T) + offset >= size()"},
      {"u64 at 10", [&] { n->read_cell_ulonglong(0, 10); }, "offset >= size()"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(c.text, e.what()) << c.what;
    }
  }
}

TEST(DataBlockEdges, WriteAtLaterPageUsesPageZeroSize) {
  auto db = udb::make();
  node n = db->create_node(0x42);
  n->resize(3 * 8176);
  // Page and offset become one position by multiplying with the size of page 0: 1 * 8176 + 10 =
  // 8186, where the flat read below looks for the bytes.
  n->write(std::vector<unsigned char>{1, 2, 3}, 1, 10);
  std::vector<unsigned char> bytes(3);
  n->ensure_data_block().read(bytes, 8186);
  EXPECT_EQ((std::vector<unsigned char>{1, 2, 3}), bytes);
  n->read(bytes, 1, 10);
  EXPECT_EQ((std::vector<unsigned char>{1, 2, 3}), bytes);
  n->write_cell_ulonglong(0x0102030405060708ull, 2, 100);
  EXPECT_EQ(0x0102030405060708ull, n->read_cell_ulonglong(2, 100));
}

// ---- damaged trees on "disk" ----

std::vector<unsigned char> xblock_image(unsigned char level, unsigned short count, unsigned int total,
                                        const std::vector<unsigned long long>& ids) {
  // The layout is type, level, a 16-bit count, a 32-bit total and then 8 bytes per id. The count
  // and total are stored as given and not derived from ids, so that a test can make them disagree.
  std::vector<unsigned char> image(8 + 8 * ids.size(), 0);
  image[0] = 1;
  image[1] = level;
  write_le<unsigned short>(&image[2], count);
  write_le<unsigned int>(&image[4], total);
  for (std::size_t i = 0; i < ids.size(); ++i) write_le<unsigned long long>(&image[8 + 8 * i], ids[i]);
  return image;
}

void put_block(udb& db, unsigned long long bid, const std::vector<unsigned char>& image) {
  // Puts the image and its BBT entry in together. The entry's cb is the image length, which is
  // what the stored count is checked against; the location is made up from the bid, so that blocks
  // differ in it.
  db.disk_blocks[bid] = image;
  db.bbt[bid] = BBTLEAFENTRY_INFO{BREF{bid, 0x1000 + bid * 64}, static_cast<unsigned short>(image.size()), 2};
}

TEST(DataBlockDamage, StoredCountsAndLevelsAreChecked) {
  struct Case {
    const char* what;
    std::vector<unsigned char> image;
    const char* text;
  };
  // The full image has 8 + 2 * 8 = 24 bytes. Cut to 16 it keeps the header and the first id.
  std::vector<unsigned char> truncated = xblock_image(1, 2, 9000, {0x100, 0x104});
  truncated.resize(16);  // room for one id, cEnt says two
  // Each image breaks one rule. 8177 is one byte more than a single page can give, and 8347697 is
  // one more than the 1021 * 8176 bytes of a full XBLOCK; 1022 ids are one too many.
  const Case cases[] = {
      {"cEnt past cb", truncated, "nonsensical extended block entry count"},
      {"cEnt past the maximum", xblock_image(1, 1022, 9000, std::vector<unsigned long long>(1022, 0x100)),
       "nonsensical extended block entry count"},
      {"cLevel 3", xblock_image(3, 1, 10, {0x100}), "nonsensical extended block level"},
      {"lcbTotal past its children", xblock_image(1, 1, 8177, {0x100}), "nonsensical extended block total size"},
      {"lcbTotal past its XBLOCK children", xblock_image(2, 1, 8347697, {0x1002}),
       "nonsensical extended block total size"},
      {"btype 2", [] {
         // xblock_image always writes type 1, so the type is changed afterwards in a lambda that
         // is called on the spot.
         std::vector<unsigned char> v = xblock_image(1, 1, 10, {0x100});
         v[0] = 2;
         return v;
       }(), "extended block expected"},
  };
  for (const Case& c : cases) {
    auto db = udb::make();
    put_block(*db, 0x1002, c.image);
    try {
      // The ids inside these images name blocks that are not in the database. The checks must
      // therefore fail on the block itself, before a child is loaded.
      db->read_data_block_by_id(db, 0x1002);
      ADD_FAILURE() << c.what;
    } catch (const unexpected_block& e) {
      EXPECT_STREQ(c.text, e.what()) << c.what;
    }
  }
}

TEST(DataBlockDamage, ChildrenMustFitTheTree) {
  auto db = udb::make();
  // Each of the four parent and child pairs built here passes the checks made on a single block.
  // The damage shows only when a read goes down to the child.
  put_block(*db, 0x100, std::vector<unsigned char>(100, 9));                        // too short for a first child
  put_block(*db, 0x1002, xblock_image(1, 2, 9000, {0x100, 0x100}));                  // claims 9000 bytes
  put_block(*db, 0x2002, xblock_image(1, 1, 10, {0x1002}));                          // an XBLOCK in an XBLOCK
  put_block(*db, 0x3002, xblock_image(2, 1, 10, {0x3002}));                          // an XXBLOCK in itself
  std::vector<unsigned char> bytes(9000);
  try {
    // 9000 bytes are allowed for two children, at most 16352. But the first child has 100 bytes
    // where the tree needs a full page of 8176.
    db->read_data_block_by_id(db, 0x1002)->read(bytes, 0);
    FAIL();
  } catch (const unexpected_block& e) {
    EXPECT_STREQ("data tree shorter than its total size", e.what());
  }
  bytes.resize(10);
  // The child's level must be one below its parent's. An XXBLOCK that names itself fails this test
  // at the first step, so the descent cannot go round in circles.
  for (unsigned long long bid : {0x2002ull, 0x3002ull}) {
    try {
      db->read_data_block_by_id(db, bid)->read(bytes, 0);
      ADD_FAILURE() << bid;
    } catch (const unexpected_block& e) {
      EXPECT_STREQ("nonsensical extended block child", e.what());
    }
  }
}

}  // namespace

namespace {

using namespace pstlib;

// Shrinking a shared XXBLOCK copies its XBLOCK children as XBLOCKs: a copy
// made on the way must not collapse into an external block inside the XXBLOCK.
template <typename T>
void shrink_shared_xxblock() {
  auto db = fake_db<T>::make();
  const std::size_t xmax = ndb_capacities<T>::xblock_max_size;
  node n = db->create_node(0x21);
  // The second XBLOCK gets a single page of 5000 bytes, few enough to fit a plain block. That
  // makes it the child that could collapse by mistake.
  n->resize(xmax + 5000);
  // The marker lies 4000 bytes into the second XBLOCK. With 8176-byte pages this is page 1021,
  // offset 4000.
  n->write(std::vector<unsigned char>(3, 7), static_cast<unsigned int>((xmax + 4000) / ndb_capacities<T>::external_block_max_size),
           static_cast<unsigned int>((xmax + 4000) % ndb_capacities<T>::external_block_max_size));
  // From here both nodes share the tree, so the resize below has to copy what it changes.
  node copy = n;
  n->resize(xmax + 10);
  extended_block& xx = static_cast<extended_block&>(n->ensure_data_block());
  ASSERT_EQ(2, xx.get_level());
  boost::shared_ptr<data_block> second = xx.get_child_block(1);
  ASSERT_TRUE(second->is_internal());
  EXPECT_EQ(1, static_cast<extended_block&>(*second).get_level());
  EXPECT_EQ(10u, second->get_total_size());
  EXPECT_EQ(xmax + 5000, copy->size());
  // The marker is past the new end of n at xmax + 10, so it can be found only if the copy kept its
  // own, longer tree.
  EXPECT_EQ(7, copy->ensure_data_block().template read<unsigned char>(static_cast<unsigned int>(xmax + 4000)));
  n->save();
  db->commit_blocks();
  EXPECT_EQ(xmax + 10, db->lookup_node(0x21)->size());
  // The copy is still alive but was never saved, so blocks used by it alone must not appear in the
  // BBT.
  EXPECT_EQ(db->reachable_blocks(), db->bbt_ids());
}

TEST(DataBlockEdges, ShrinkingSharedXxblockKeepsXblockChildren) {
  shrink_shared_xxblock<unsigned int>();
  shrink_shared_xxblock<unsigned long long>();
}

}  // namespace

namespace {

using namespace pstlib;

// Byte-for-byte stand-ins of the heap-on-node headers (12 and 66 bytes).
struct test_heap_header {
  // An array of bytes has no padding, so the struct has exactly the size that is written and read.
  unsigned char bytes[12];
};
struct test_heap_bitmap_header {
  unsigned char bytes[66];
};

TEST(DataBlockEdges, HeapHeadersAreCopiedByteForByte) {
  auto db = fake_db<unsigned long long>::make();
  node n = db->create_node(0x21);
  // Two full pages, so that the second header can be placed at the start of page 1.
  n->resize(2 * 8176);
  test_heap_header header;
  for (unsigned char i = 0; i < 12; ++i) header.bytes[i] = static_cast<unsigned char>(0xA0 + i);
  n->write_heap_header(header, 0, 0);
  test_heap_bitmap_header bitmap;
  for (unsigned char i = 0; i < 66; ++i) bitmap.bytes[i] = i;
  n->write_heap_bitmap_header(bitmap, 1, 0);

  // The first header is read from the page block directly and the second through the node by page
  // number. Both ways must find the same bytes.
  const test_heap_header back = n->ensure_data_block().get_page(0)->read_heap_header<test_heap_header>(0);
  EXPECT_EQ(0, std::memcmp(header.bytes, back.bytes, 12));
  const test_heap_bitmap_header bitmap_back = n->read_heap_bitmap_header<test_heap_bitmap_header>(1, 0);
  EXPECT_EQ(0, std::memcmp(bitmap.bytes, bitmap_back.bytes, 66));
  std::vector<unsigned char> raw(3);
  n->ensure_data_block().read(raw, 8176);
  EXPECT_EQ((std::vector<unsigned char>{0, 1, 2}), raw) << "page 1 starts at 8176";
  // 8176 - 65 + 66 = 8177, so the header would end one byte past its page, which is also one byte
  // past the node's data.
  EXPECT_THROW(n->read_heap_bitmap_header<test_heap_bitmap_header>(1, 8176 - 65), std::out_of_range);
}

}  // namespace
