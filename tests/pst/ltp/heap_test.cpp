/*
 * Drives a heap kept in node data through allocation, resizing, reads, writes and streaming, and
 * checks both its answers and the bytes it leaves behind. A heap_fixture creates a new PST file,
 * opens it, makes a node and builds the heap on that node. The tests act through the heap but
 * inspect the node's raw bytes, so a damaged page map shows even when item reads still succeed.
 * item_start and expect_pages_consistent decode those bytes themselves instead of asking the heap.
 * The last test compares a long random run with an in-memory model, commits, reopens the file and
 * compares again.
 */
#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/iostreams/stream.hpp>
#include <gtest/gtest.h>

#include "pst/ltp/heap.h"
#include "pst/ltp/hnid_stream_device.h"
#include "pst/ltp/node_data.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/little_endian.h"
#include "tests/pst/ltp/ltp_test_db.h"
#include "tests/support/test_paths.h"

using namespace pstlib;
using ltp_test::variant;

namespace {

// Client signature for the heaps built here. It ends up in byte 3 of the heap header, where the
// new-heap test expects 0xBC.
const unsigned char pc_sig = disk::heap_client_property_context;

// Members are destroyed in reverse order: the heap first, then its node, then the database. Keep
// that order when adding members.
struct heap_fixture {
  // Each step needs the result of the one before it: path, database, node, heap. The variant name
  // is part of the directory, so the two runs of a looping test do not share files.
  heap_fixture(const std::string& test, const variant& v) : v(v) {
    path = ltp_test::new_pst(test_support::OutputDir("ltp/" + test + "_" + v.name), test, v);
    db = ltp_test::open_pst(path, v);
    n.reset(new node(ltp_test::new_node(db)));
    // Kept apart from the node because the reopen test releases the node and then needs the id to
    // look it up again.
    nid = (*n)->get_id();
    heap = heap_impl::create(*n, pc_sig);
  }
  // Reads the whole node on each call, so the result reflects the latest change. Take one copy
  // when several fields must come from the same state.
  std::vector<unsigned char> data() const { return node_data_read_all(*n); }
  unsigned int u16(std::size_t offset) const { return read_le<unsigned short>(&data()[offset]); }

  variant v;
  std::string path;
  unsigned int nid = 0;
  boost::shared_ptr<db_context> db;
  std::unique_ptr<node> n;
  heap_ptr heap;
};

// Offset within page p of item `index`'s start, from the page map.
unsigned int item_start(const heap_fixture& f, unsigned int page, unsigned int index) {
  const std::vector<unsigned char> bytes = f.data();
  const std::size_t base = page * f.v.page_capacity;
  const unsigned int ib = read_le<unsigned short>(&bytes[base]);
  // A page starts with the 2-byte offset ib of its page map. The map has 4 bytes before its item
  // offsets, and indexes count from 1, so item 1 is read at ib + 4 and item 2 at ib + 6.
  return read_le<unsigned short>(&bytes[base + ib + 4 + 2 * (index - 1)]);
}

// Every page's items end before its page map and its used length fits.
void expect_pages_consistent(const heap_fixture& f) {
  // A failed ASSERT below returns from this helper only; the calling test records the failure and
  // carries on.
  const std::vector<unsigned char> bytes = f.data();
  const std::size_t capacity = f.v.page_capacity;
  // Rounds up, since the last page is stored only as far as it is used: a new heap of 18 bytes
  // counts as one page.
  const std::size_t pages = (bytes.size() + capacity - 1) / capacity;
  for (std::size_t p = 0; p < pages; ++p) {
    const std::size_t base = p * capacity;
    const unsigned int ib = read_le<unsigned short>(&bytes[base]);
    ASSERT_EQ(ib % 2, 0u) << "page " << p;
    const unsigned int c_alloc = read_le<unsigned short>(&bytes[base + ib]);
    // The map holds one offset more than there are items, the extra one being the end of the last
    // item. An empty first page therefore uses 12 + 4 + 2 = 18 bytes.
    const std::size_t used = ib + 4 + 2 * (c_alloc + 1);
    ASSERT_LE(used, capacity) << "page " << p;
    // The index takes the 11 bits from bit 5 to bit 15 of a heap id, so 2047 is the largest that
    // can be named.
    ASSERT_LE(c_alloc, 2047u) << "page " << p;
    // The node must end exactly where the last page's map ends, with no bytes left over.
    if (p + 1 == pages) {
      ASSERT_EQ(base + used, bytes.size());
    }
    // The end may be one byte short of ib, because the map starts at an even offset and an odd
    // total of item bytes is padded.
    const unsigned int last_end = read_le<unsigned short>(&bytes[base + ib + 4 + 2 * c_alloc]);
    ASSERT_LE(last_end, ib) << "page " << p;
  }
}

}  // namespace

// The first two bytes place the page map at offset 12, right behind the header. The map itself is
// a count of 0, two more zero bytes and a single offset, 12, which is both the start of the first
// future item and the end of the items so far.
TEST(heap, new_heap_is_the_18_byte_header_and_empty_page_map) {
  for (const variant& v : ltp_test::both_variants) {
    heap_fixture f("heap_new", v);
    const std::vector<unsigned char> expected = {0x0C, 0x00, 0xEC, 0xBC, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00};
    EXPECT_EQ(f.data(), expected) << v.name;
    // The copying constructor creates the same heap on a node without data.
    node fresh = ltp_test::new_node(f.db);
    heap_impl copy(fresh, pc_sig);
    EXPECT_EQ(node_data_read_all(copy.get_node()), expected);
    EXPECT_EQ(node_data_size(fresh), 0u) << "the caller's node is not changed";
  }
}

// A heap id is the index shifted left by 5 plus the page shifted left by 16: item 2 of page 0 is
// 0x40, item 1 of page 1 is 0x10020. Even an empty item uses up an index.
TEST(heap, hids_name_index_and_page) {
  heap_fixture f("heap_hids", ltp_test::unicode);
  EXPECT_EQ(f.heap->allocate(100), 0x20u);
  EXPECT_EQ(f.heap->allocate(0), 0x40u);
  EXPECT_EQ(f.heap->size(0x40), 0u);
  // Id 0 names no item and has size 0, not an error.
  EXPECT_EQ(f.heap->size(0), 0u);
  EXPECT_EQ(f.heap->allocate(3580), 0x60u);
  EXPECT_EQ(f.heap->allocate(3580), 0x80u);
  // 3580 is the largest item. The refused request must not use up an index or space, which the
  // next id confirms.
  EXPECT_THROW(f.heap->allocate(3581), std::invalid_argument);
  EXPECT_EQ(f.heap->allocate(3580), 0x10020u) << "page 0 is full: the first item of page 1";
  expect_pages_consistent(f);
}

// The heap has one item of 10 bytes, so each case breaks just one bound. The last one has a valid
// buffer and a valid offset whose sum, 5 + 6 = 11, is too large. Reads and writes must report the
// same text.
TEST(heap, allocation_errors_and_item_bounds) {
  heap_fixture f("heap_errors", ltp_test::unicode);
  const heap_id id = f.heap->allocate(10);
  struct access_case {
    const char* name;
    heap_id id;
    std::size_t buffer;
    std::size_t offset;
    const char* text;
  };
  const access_case cases[] = {
      {"page beyond the heap", 0x10020, 1, 0, "page_map_offset > node size"},
      {"index past cAlloc", 0x40, 1, 0, "index > num_allocs"},
      {"buffer longer than item", id, 11, 0, "buffer.size() > size()"},
      {"offset past item", id, 1, 11, "offset > size()"},
      {"buffer plus offset past item", id, 5, 6, "size + offset > size()"},
  };
  for (const access_case& c : cases) {
    std::vector<unsigned char> buffer(c.buffer);
    try {
      f.heap->read(buffer, c.id, c.offset);
      ADD_FAILURE() << c.name << ": read succeeded";
    } catch (const std::length_error& e) {
      EXPECT_STREQ(e.what(), c.text) << c.name;
    }
    try {
      f.heap->write(buffer, c.id, c.offset);
      ADD_FAILURE() << c.name << ": write succeeded";
    } catch (const std::length_error& e) {
      EXPECT_STREQ(e.what(), c.text) << c.name;
    }
  }
  try {
    f.heap->re_allocate(id, 3581);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "size exceeding max heap allocation size");
  }
}

// Opening compares the stored signatures with what the caller asks for. The constructor without a
// client signature accepts any client, but still checks the heap signature.
TEST(heap, signatures_are_checked_on_open) {
  heap_fixture f("heap_sigs", ltp_test::unicode);
  try {
    heap_impl wrong(*f.n, disk::heap_client_table_context, share_node);
    ADD_FAILURE();
  } catch (const sig_mismatch& e) {
    EXPECT_STREQ(e.what(), "invalid client_sig");
  }
  heap_impl any_client(*f.n, share_node);
  unsigned char bad = 0xEB;
  // Byte 2 of the header is the heap signature, 0xEC in a good heap. It is changed in the node
  // data, beneath the heap.
  node_data_write(*f.n, 2, &bad, 1);
  try {
    heap_impl wrong(*f.n, share_node);
    ADD_FAILURE();
  } catch (const sig_mismatch& e) {
    EXPECT_STREQ(e.what(), "invalid heap_sig");
  }
}

// The cases sit on both sides of the level limits: 3584 free bytes are still level 0 and 3583 are
// level 1. A higher level means less room, and 15 covers everything below 8 bytes.
TEST(heap, fill_levels_by_free_space) {
  const struct {
    std::size_t free_bytes;
    unsigned char level;
  } cases[] = {{8176, 0}, {3584, 0}, {3583, 1}, {2560, 1}, {2559, 2}, {2048, 2}, {16, 13}, {8, 14}, {7, 15}, {0, 15}};
  for (const auto& c : cases) EXPECT_EQ(disk::fill_level_for_free_space(c.free_bytes), c.level) << c.free_bytes;
}

// A page with exactly 2048 bytes free is level 2, which admits items below
// 2048 bytes; an item of 2047 bytes would still overrun it by its page-map
// slot and pad byte, so it goes to a new page.
TEST(heap, an_item_is_placed_only_where_it_fits_with_its_page_map_slot) {
  for (const variant& v : ltp_test::both_variants) {
    heap_fixture f("heap_fit", v);
    f.heap->allocate(3580);
    // Page 0: 12 + 3580 + b items, 4 + 2 * 3 map bytes; leave 2048 free.
    const std::size_t b = v.page_capacity - 2048 - 12 - 3580 - 10;
    // For Unicode b is 8176 - 2048 - 12 - 3580 - 10 = 2526, and for ANSI 2530. Both are even, so
    // no pad byte disturbs the sum.
    f.heap->allocate(b);
    ASSERT_EQ(v.page_capacity - f.data().size(), 2048u) << v.name;
    EXPECT_EQ(disk::hid_page(f.heap->allocate(2047)), 1u) << v.name;
    // 2045 bytes, a pad byte and a 2-byte slot fill the page exactly.
    EXPECT_EQ(disk::hid_page(f.heap->allocate(2045)), 0u) << v.name;
    expect_pages_consistent(f);
  }
}

// Empty items take only a 2-byte map slot each, so the index runs out long before the space: 12 +
// 4 + 2 * 2048 = 4112 bytes are used on page 0.
TEST(heap, a_page_holds_at_most_2047_items) {
  heap_fixture f("heap_2047", ltp_test::unicode);
  for (unsigned int i = 1; i <= 2047; ++i) ASSERT_EQ(f.heap->allocate(0), disk::make_hid(0, i));
  EXPECT_EQ(f.heap->allocate(0), disk::make_hid(1, 1)) << "page 0 has room but no item index left";
  EXPECT_EQ(disk::hid_page(f.heap->allocate(1)), 1u);
  EXPECT_EQ(f.heap->size(disk::make_hid(0, 2047)), 0u);
  expect_pages_consistent(f);
}

TEST(heap, page_8_is_a_bitmap_page_and_page_9_an_ordinary_one) {
  for (const variant& v : ltp_test::both_variants) {
    heap_fixture f("heap_bitmap", v);
    for (int i = 0; i < 16; ++i) f.heap->allocate(3580);  // two per page fill pages 0 to 7
    // Seven whole pages, then page 7 as far as it is used: a 2-byte page header, two items, and a
    // map of 4 bytes plus three offsets. Only page 0 has the 12-byte header.
    ASSERT_EQ(f.data().size(), 7 * v.page_capacity + 12 * 0 + 2 + 3580 * 2 + 4 + 6) << v.name;
    const heap_id on_bitmap = f.heap->allocate(3580);
    EXPECT_EQ(on_bitmap, 0x80020u);
    // 0x42 is 66: the bitmap page has 64 more header bytes than an ordinary page, whose first item
    // starts at 2.
    EXPECT_EQ(item_start(f, 8, 1), 0x42u) << v.name;
    f.heap->allocate(3580);
    const heap_id on_page_9 = f.heap->allocate(3580);
    EXPECT_EQ(on_page_9, 0x90020u);
    EXPECT_EQ(item_start(f, 9, 1), 2u);
    EXPECT_EQ(f.data().size(), 9 * v.page_capacity + 2 + 3580 + 4 + 4) << v.name;
    f.heap->allocate(3580);
    // Pages 8 and 9 have 940 and 1004 (ANSI 944, 1008) bytes free: level 7,
    // kept in page 8's bitmap header, low and high nibble of its byte 0.
    EXPECT_EQ(f.data()[8 * v.page_capacity + 2], 0x77) << v.name;
    expect_pages_consistent(f);
  }
}

// An item's id stays valid while it is resized in place, although its neighbours' bytes shift.
// Item b is read after each resize of a to prove that its offset was moved along with its data.
TEST(heap, re_allocate_in_place_moves_later_items_and_keeps_their_hids) {
  heap_fixture f("heap_realloc", ltp_test::unicode);
  const heap_id a = f.heap->allocate(10);
  const heap_id b = f.heap->allocate(20);
  const std::vector<unsigned char> a_bytes = ltp_test::pattern(10, 1), b_bytes = ltp_test::pattern(20, 2);
  f.heap->write(a_bytes, a, 0);
  f.heap->write(b_bytes, b, 0);

  EXPECT_EQ(f.heap->re_allocate(a, 10), a);
  // A size of 0 returns id 0 and does not free the item, so the caller cannot use this result as
  // the item's new id.
  EXPECT_EQ(f.heap->re_allocate(a, 0), 0u);
  EXPECT_EQ(f.heap->read(a), a_bytes) << "size 0 leaves the item as it was";

  EXPECT_EQ(f.heap->re_allocate(a, 50), a);
  std::vector<unsigned char> grown = f.heap->read(a);
  ASSERT_EQ(grown.size(), 50u);
  EXPECT_EQ(std::vector<unsigned char>(grown.begin(), grown.begin() + 10), a_bytes);
  // The 40 added bytes must be zero, not remains of item b, which lay there before.
  EXPECT_EQ(std::vector<unsigned char>(grown.begin() + 10, grown.end()), std::vector<unsigned char>(40, 0));
  EXPECT_EQ(f.heap->read(b), b_bytes);

  // Shrinking to 3 cuts the item and pulls b back to an odd offset, since 12 + 3 = 15.
  EXPECT_EQ(f.heap->re_allocate(a, 3), a);
  EXPECT_EQ(f.heap->read(a), std::vector<unsigned char>(a_bytes.begin(), a_bytes.begin() + 3));
  EXPECT_EQ(f.heap->read(b), b_bytes);

  const heap_id empty = f.heap->allocate(0);
  const heap_id from_empty = f.heap->re_allocate(empty, 5);
  EXPECT_NE(from_empty, empty) << "an item of size 0 gets a new item";
  EXPECT_EQ(f.heap->size(from_empty), 5u);
  expect_pages_consistent(f);
}

TEST(heap, growing_in_a_nearly_full_page_moves_the_item) {
  heap_fixture f("heap_move", ltp_test::unicode);
  f.heap->allocate(3580);
  const heap_id victim = f.heap->allocate(10);
  // The known bytes show later that the move leaves the old item alone.
  f.heap->write(ltp_test::pattern(10, 3), victim, 0);
  // Fill page 0 until fewer than 16 bytes are free, each item as large as its level admits.
  while (f.v.page_capacity - f.data().size() >= 16) {
    const unsigned char level = disk::fill_level_for_free_space(f.v.page_capacity - f.data().size());
    // The 3 bytes taken off leave room for the new 2-byte map slot and a possible pad byte, so
    // each item still fits on page 0.
    const std::size_t size = std::min<std::size_t>(3580, disk::heap_fill_level_floor[level] - 3);
    ASSERT_EQ(disk::hid_page(f.heap->allocate(size)), 0u);
  }
  // The caller must take over the returned id. The old id stays readable, so using it by mistake
  // raises no error.
  const heap_id moved = f.heap->re_allocate(victim, 18);
  EXPECT_NE(moved, victim);
  EXPECT_EQ(disk::hid_page(moved), 1u);
  EXPECT_EQ(f.heap->read(victim), ltp_test::pattern(10, 3)) << "the old item keeps its bytes";
  expect_pages_consistent(f);
}

// The search skips groups of pages it found full before; room that a shrink
// makes on an early page is still found first.
TEST(heap, a_shrink_on_an_early_page_is_found_by_the_next_allocation) {
  for (const variant& v : ltp_test::both_variants) {
    heap_fixture f("heap_shrink_reuse", v);
    for (int i = 0; i < 20; ++i) f.heap->allocate(3580);  // two per page: pages 0 to 9
    // This allocation makes the search pass over ten full pages first, so whatever it remembers
    // about them is in place before the shrink.
    ASSERT_EQ(disk::hid_page(f.heap->allocate(3580)), 10u) << v.name;
    EXPECT_EQ(f.heap->re_allocate(disk::make_hid(2, 1), 10), disk::make_hid(2, 1)) << v.name;
    // After the shrink page 2 uses 2 + 10 + 3580 + 10 = 3602 bytes, which leaves more than 4500
    // free in either variant.
    EXPECT_EQ(disk::hid_page(f.heap->allocate(3000)), 2u) << v.name;
    // Page 2 now has less than 1600 bytes free, so the search must go past it again to the
    // half-filled page 10.
    EXPECT_EQ(disk::hid_page(f.heap->allocate(3580)), 10u) << v.name;
    expect_pages_consistent(f);
  }
}

// The device reads an item and a subnode in the same way. A read returns the bytes it got, which
// may be fewer than asked for, and -1 at the end.
TEST(heap, stream_over_an_item_and_a_subnode) {
  heap_fixture f("heap_stream", ltp_test::unicode);
  const heap_id id = f.heap->allocate(6);
  f.heap->write({1, 2, 3, 4, 5, 6}, id, 0);
  hnid_stream_device s(f.heap, id);
  char buffer[4];
  EXPECT_EQ(s.read(buffer, 4), 4);
  EXPECT_EQ(s.read(buffer, 4), 2);
  EXPECT_EQ(buffer[1], 6);
  EXPECT_EQ(s.read(buffer, 4), -1);
  // Seeks outside the data are clamped to its ends: -5 becomes 0, and 100 past the start becomes
  // 6.
  EXPECT_EQ(s.seek(-5, std::ios_base::beg), std::streampos(0));
  EXPECT_EQ(s.seek(100, std::ios_base::cur), std::streampos(6));
  EXPECT_EQ(s.seek(-2, std::ios_base::end), std::streampos(4));
  EXPECT_EQ(s.read(buffer, 4), 2);

  boost::iostreams::stream<hnid_stream_device> stream(hnid_stream_device(f.heap, id));
  std::vector<char> all((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, std::vector<char>({1, 2, 3, 4, 5, 6}));
  stream.clear();
  stream.seekg(3);
  EXPECT_EQ(stream.get(), 4);

  // Id 0 acts as an empty stream: the first read is already at the end.
  hnid_stream_device none(f.heap, 0);
  EXPECT_EQ(none.read(buffer, 4), -1);

  node sub = (*f.n)->create_subnode(make_nid_value(nid_type_ltp, 1));
  // 9000 bytes are more than one page of node data, so the last byte lies in the second block.
  node_data_resize(sub, 9000);
  node_data_write(sub, 8999, reinterpret_cast<const unsigned char*>("z"), 1);
  hnid_stream_device over_subnode(sub);
  EXPECT_EQ(over_subnode.seek(-1, std::ios_base::end), std::streampos(8999));
  EXPECT_EQ(over_subnode.read(buffer, 4), 1);
  EXPECT_EQ(buffer[0], 'z');
  EXPECT_EQ(over_subnode.read(buffer, 4), -1);
}

// Random allocations, resizes and writes against a model, past eight pages
// and across the first bitmap page, then reopened after a commit.
TEST(heap, random_operations_match_the_model_after_reopen) {
  for (const variant& v : ltp_test::both_variants) {
    heap_fixture f("heap_model", v);
    // Fixed seeds make a failure repeatable, and each variant runs its own sequence.
    std::mt19937 random(v.format == pst_format_ansi ? 7 : 11);
    std::map<heap_id, std::vector<unsigned char>> model;
    std::vector<heap_id> ids;
    unsigned int seed = 0;
    std::size_t steps = 0;
    while (f.data().size() < 12 * v.page_capacity) {
      ++steps;
      const int op = random() % 10;
      if (op < 5 || ids.empty()) {
        // About a quarter of the items are 3000 to 3580 bytes, which fill pages quickly. The
        // others, 0 to 599 bytes, include empty ones and fit the gaps.
        const std::size_t size = (random() % 4 == 0) ? 3000 + random() % 581 : random() % 600;
        const heap_id id = f.heap->allocate(size);
        // An id must never be handed out twice, not even one whose contents have since moved
        // elsewhere.
        ASSERT_EQ(model.count(id), 0u);
        model[id] = std::vector<unsigned char>(size, 0);
        ids.push_back(id);
      } else if (op < 8) {
        const heap_id id = ids[random() % ids.size()];
        const std::size_t size = random() % 1200;
        const heap_id result = f.heap->re_allocate(id, size);
        std::vector<unsigned char>& old = model[id];
        if (size == 0) {
          ASSERT_EQ(result, 0u);
        } else if (result == id) {
          old.resize(size, 0);
        } else {
          ASSERT_EQ(model.count(result), 0u);
          // A moved item starts as zeros; its old bytes are not carried over. The old id stays in
          // the model with its old value and is still checked at the end.
          model[result] = std::vector<unsigned char>(size, 0);
          ids.push_back(result);
        }
      } else {
        const heap_id id = ids[random() % ids.size()];
        std::vector<unsigned char>& value = model[id];
        if (value.empty()) continue;
        const std::size_t offset = random() % value.size();
        // The length is at least 1 and at most the bytes left after offset, so the write never
        // crosses the item's end.
        const std::vector<unsigned char> bytes = ltp_test::pattern(random() % (value.size() - offset) + 1, ++seed);
        f.heap->write(bytes, id, offset);
        std::copy(bytes.begin(), bytes.end(), value.begin() + offset);
      }
      if (steps % 200 == 0) expect_pages_consistent(f);
    }
    expect_pages_consistent(f);
    for (const auto& item : model) ASSERT_EQ(f.heap->read(item.first), item.second) << v.name;

    // Commit first, then release heap, node and database in that order, so that the values below
    // come from the file and not from objects still in memory.
    ltp_test::save_and_commit(*f.n);
    f.heap.reset();
    f.n.reset();
    f.db.reset();
    boost::shared_ptr<db_context> db = ltp_test::open_pst(f.path, v);
    node reopened = db->lookup_node(f.nid);
    heap_impl heap(reopened, pc_sig, share_node);
    for (const auto& item : model) ASSERT_EQ(heap.read(item.first), item.second) << v.name;
  }
}
