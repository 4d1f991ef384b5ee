// The allocation map: slot allocation in one span, the density list, growth
// of the file with the fixed map pages, frees and their errors, the rebuild
// of maps a file says are not valid, and the 4 GiB end of ANSI files.

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "pst/ndb/allocation_map.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/header.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/node.h"
#include "pst/ndb/room_index.h"
#include "tests/pst/ndb/commit_test_support.h"
#include "tests/pst/ndb/ndb_test_files.h"
#include "tests/support/test_paths.h"

namespace {

using pstlib::BREF;

template <typename F>
std::string error_of(F f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

pstlib::shared_db_ptr new_database(const std::string& test, pstlib::pst_format format, std::string* path_out = nullptr) {
  const std::string path = ndb_test::make_empty(test_support::OutputDir("ndb/" + test), "file.pst", format);
  if (path_out) *path_out = path;
  return pstlib::open_database(path);
}

TEST(AmapPage, NewPagesMarkTheirSpansFixedPages) {
  pstlib::shared_db_ptr db = new_database("amap_fixed_pages", pstlib::pst_format_unicode);
  struct {
    unsigned long long location;
    unsigned char byte0, byte1, byte2, byte3;
    unsigned long long free_slots;
  } cases[] = {
      {0x4400, 0xFF, 0xFF, 0x00, 0x00, 3952},              // the first span holds the first PMap page
      {0x4400 + 0x3E000, 0xFF, 0x00, 0x00, 0x00, 3960},    // an ordinary span
      {0x1F4400, 0xFF, 0xFF, 0x00, 0x00, 3952},            // the 9th span: the second PMap page
      {0x1F04400, 0xFF, 0xFF, 0xFF, 0x00, 3944},           // the 129th span: PMap and the first FMap page
      {0x1F04400 + 0x7820000, 0xFF, 0xFF, 0xFF, 0x00, 3944},  // the second FMap page
      {0x7C004400, 0xFF, 0xFF, 0xFF, 0x00, 3944},          // PMap and the first FPMap page at A + 0x400
  };
  for (const auto& c : cases) {
    boost::shared_ptr<pstlib::amap_page> page = db->create_amap_page(BREF{c.location, c.location});
    const std::vector<unsigned char>& bits = page->get_bitmap();
    EXPECT_EQ(bits[0], c.byte0) << std::hex << c.location;
    EXPECT_EQ(bits[1], c.byte1) << std::hex << c.location;
    EXPECT_EQ(bits[2], c.byte2) << std::hex << c.location;
    EXPECT_EQ(bits[3], c.byte3) << std::hex << c.location;
    EXPECT_EQ(page->get_free_slots(), c.free_slots) << std::hex << c.location;
  }
}

TEST(AmapPage, AllocatesFirstFitAndPageAligned) {
  pstlib::shared_db_ptr db = new_database("amap_first_fit", pstlib::pst_format_unicode);
  const unsigned long long span = 0x4400 + 0x3E000;
  boost::shared_ptr<pstlib::amap_page> page = db->create_amap_page(BREF{span, span});
  EXPECT_EQ(page->allocate(100, false), span + 512);
  EXPECT_EQ(page->allocate(100, false), span + 512 + 128);  // 2 slots each
  EXPECT_EQ(page->allocate(64, true), span + 1024);         // the next wholly free 512 bytes
  page->mark_free(8, 2);
  EXPECT_EQ(page->allocate(128, false), span + 512);        // a freed run is found again
  EXPECT_EQ(page->allocate(64, false), span + 512 + 256);   // and the gap after the second one
  EXPECT_EQ(page->get_free_slots(), 3960u - 2 - 2 - 8 - 1);
  EXPECT_EQ(page->allocate(3960 * 64, false), 0u);          // no run that long is left
  EXPECT_EQ(error_of([&] { page->slot_of_location(span + 0x3E000); }), "location not corresponding to current page");
}

// The room a page reports (longest free run, free aligned runs of 8 slots)
// is what a plain count over its bitmap gives, and allocate succeeds exactly
// when the request fits it, on bitmaps from empty to nearly full.
TEST(AmapPage, RoomMatchesTheBitmap) {
  pstlib::shared_db_ptr db = new_database("amap_room", pstlib::pst_format_unicode);
  std::mt19937 random(3);
  const unsigned long long span = 0x4400 + 0x3E000;
  for (int round = 0; round < 400; ++round) {
    std::vector<unsigned char> bits(496, 0);
    bits[0] = 0xFF;
    const unsigned int density = round % 10;  // tenths of the slots in use
    for (unsigned int slot = 8; slot < 3968; ++slot)
      if (random() % 10 < density) bits[slot / 8] |= static_cast<unsigned char>(0x80 >> (slot % 8));
    if (round % 7 == 0) std::fill(bits.begin() + 100, bits.begin() + 140, 0);  // a long hole in the middle
    pstlib::amap_page page(db, BREF{span, span}, bits);
    unsigned long long longest = 0, run = 0, page_runs = 0;
    for (unsigned int slot = 8; slot < 3968; ++slot) {
      run = (bits[slot / 8] & (0x80 >> (slot % 8))) ? 0 : run + 1;
      longest = std::max(longest, run);
    }
    for (unsigned int byte = 1; byte < 496; ++byte) page_runs += bits[byte] == 0;
    ASSERT_EQ(page.get_longest_free_run(), longest) << "round " << round;
    ASSERT_EQ(page.get_free_page_runs(), page_runs) << "round " << round;
    EXPECT_EQ(page.allocate(longest * 64 + 1, false), 0u) << "round " << round;
    if (longest != 0) {
      EXPECT_NE(page.allocate(longest * 64, false), 0u) << "round " << round;
    }
    pstlib::amap_page aligned(db, BREF{span, span}, bits);
    EXPECT_EQ(aligned.allocate(512, true) != 0, page_runs != 0) << "round " << round;
    // First fit: the lowest run that holds the request.
    for (unsigned long long need : {1ull, 3ull, 9ull, 63ull, 64ull, 65ull, 130ull}) {
      unsigned long long first = 0;
      for (unsigned long long slot = 8, free_run = 0; slot < 3968; ++slot) {
        free_run = (bits[slot / 8] & (0x80 >> (slot % 8))) ? 0 : free_run + 1;
        if (free_run == need) {
          first = span + (slot + 1 - need) * 64;
          break;
        }
      }
      pstlib::amap_page fresh(db, BREF{span, span}, bits);
      EXPECT_EQ(fresh.allocate(need * 64, false), first) << "round " << round << ", " << need << " slots";
    }
  }
}

// The room index finds the lowest span that holds a request, across a
// growth past its first size, and a bound only ever lowers what it promises.
TEST(RoomIndex, FindsTheLowestSpanWithRoom) {
  pstlib::room_index index;
  std::size_t n = 0;
  EXPECT_FALSE(index.lowest_with_room(1, false, n));
  index.set(3, 10, 0);
  index.set(200, 500, 4);  // past the first 64 spans
  index.set(7, 40, 1);
  struct {
    unsigned long long need;
    bool page_aligned;
    std::size_t lowest;
  } cases[] = {{1, false, 3}, {10, false, 3}, {11, false, 7}, {41, false, 200}, {1, true, 7}};
  for (const auto& c : cases) {
    ASSERT_TRUE(index.lowest_with_room(c.need, c.page_aligned, n)) << c.need;
    EXPECT_EQ(n, c.lowest) << c.need << (c.page_aligned ? " aligned" : "");
  }
  EXPECT_FALSE(index.lowest_with_room(501, false, n));
  index.bound(7, 5, 0);
  ASSERT_TRUE(index.lowest_with_room(1, true, n));
  EXPECT_EQ(n, 200u);
  index.bound(3, 100, 9);  // a bound never raises
  EXPECT_TRUE(index.lowest_with_room(11, false, n));
  EXPECT_EQ(n, 200u);
  index.clear();
  EXPECT_FALSE(index.lowest_with_room(1, false, n));
}

TEST(DlistPage, RanksPagesByFreeSlots) {
  pstlib::shared_db_ptr db = new_database("dlist_rank", pstlib::pst_format_unicode);
  boost::shared_ptr<pstlib::dlist_page> list = db->create_dlist_page();
  list->update(0, 100);
  list->update(1, 3000);
  list->update(2, 3000);
  EXPECT_EQ(list->get_current_page(), 2u);  // among equal counts the one updated last
  list->update(2, 10);
  EXPECT_EQ(list->get_current_page(), 1u);
  EXPECT_EQ(list->pages_with_free_slots(50), (std::vector<unsigned int>{0, 1}));  // fewest free slots first
  EXPECT_EQ(list->pages_with_free_slots(100), (std::vector<unsigned int>{0, 1}));  // as many as asked is enough
  EXPECT_TRUE(list->pages_with_free_slots(3001).empty());
  pstlib::dlist_contents stored = list->to_contents();
  ASSERT_EQ(stored.entries.size(), 3u);
  EXPECT_EQ(stored.entries[0].page, 1u);
  EXPECT_EQ(stored.entries[2].page, 2u);
}

TEST(AllocationMap, GrowsTheFileBySpansWithTheirMapPages) {
  std::string path;
  pstlib::shared_db_ptr db = new_database("amap_growth", pstlib::pst_format_unicode, &path);
  boost::shared_ptr<pstlib::allocation_map> map = db->get_allocation_map();
  const pstlib::root_values start = map->roots();
  EXPECT_EQ(error_of([&] { map->allocate(253441, false); }), "size crossing data section boundary");
  // A whole span's data area fits only a fresh span without a PMap page.
  const unsigned long long location = map->allocate(253440, false);
  EXPECT_EQ(location, start.ibAMapLast + 0x3E000 + 512);
  EXPECT_EQ(map->roots().ibAMapLast, start.ibAMapLast + 0x3E000);
  EXPECT_EQ(map->roots().ibFileEof, start.ibFileEof + 0x3E000);
  EXPECT_EQ(boost::filesystem::file_size(path), start.ibFileEof + 0x3E000);

  // Left without a commit, the file counts the span, with its AMap page
  // written and free counts that match the pages on disk.
  map.reset();
  db.reset();
  {
    pstlib::shared_db_ptr reader = pstlib::open_database(path);
    pstlib::root_values disk;
    reader->get_root_info(disk);
    EXPECT_EQ(disk.ibAMapLast, start.ibAMapLast + 0x3E000);
    EXPECT_EQ(disk.fAMapValid, pstlib::amap_valid);
    EXPECT_EQ(disk.cbAMapFree, start.cbAMapFree + 3960 * 64);
    const unsigned long long amap = disk.ibAMapLast;
    EXPECT_EQ(reader->read_amap_page(BREF{amap, amap})->get_free_slots(), 3960u);
  }
  REQUIRE_SHARED(checker, "tools/pstcheck.py");
  std::string errors;
  EXPECT_EQ(commit_test::run_pstcheck(checker, {path}, errors), 0) << errors;
}

TEST(AllocationMap, FreeRefusesWhatItNeverGave) {
  pstlib::shared_db_ptr db = new_database("amap_free_errors", pstlib::pst_format_ansi);
  boost::shared_ptr<pstlib::allocation_map> map = db->get_allocation_map();
  const unsigned long long location = map->allocate(64, false);
  const unsigned long long free_before = map->roots().cbAMapFree;
  map->free(location, 64);
  EXPECT_EQ(map->roots().cbAMapFree, free_before + 64);
  EXPECT_EQ(error_of([&] { map->free(location, 64); }), "invalid location.");
  EXPECT_EQ(error_of([&] { map->free(0x4400 + 64, 64); }), "invalid location address");
  EXPECT_EQ(error_of([&] { map->free(0x4400 + 3967 * 64, 128); }), "size crossing data section boundary");
  EXPECT_THROW(map->free(0x4400 + 10 * 0x3E000, 64), pstlib::unexpected_page);
  map->free(0, 64);  // nothing
}

// Sets fAMapValid and, optionally, clears the first AMap page's bitmap on
// disk (stale maps that would hand out room the trees use).
template <typename T>
void spoil_maps(const std::string& path, pstlib::pst_format format, bool clear_bitmap) {
  typedef pstlib::header_layout<T> layout;
  ndb_test::write_bytes(path, layout::amap_valid, {0});
  ndb_test::fix_header_crcs(path, format);
  if (clear_bitmap) ndb_test::write_bytes(path, 0x4400 + 4 * (sizeof(T) == 4) + 2, std::vector<unsigned char>(100, 0));
}

TEST(AllocationMap, StaleMapsAreRebuiltBeforeAnythingIsPlaced) {
  for (pstlib::pst_format format : {pstlib::pst_format_ansi, pstlib::pst_format_unicode}) {
    const bool ansi = format == pstlib::pst_format_ansi;
    const std::string path = ndb_test::make_empty(
        test_support::OutputDir(std::string("ndb/amap_rebuild_") + (ansi ? "ansi" : "unicode")), "file.pst", format);
    std::vector<unsigned int> nids;
    {
      pstlib::shared_db_ptr db = pstlib::open_database(path);
      for (unsigned int i = 0; i < 30; ++i) {
        nids.push_back(db->alloc_nid(pstlib::nid_type_normal_message));
        pstlib::node n = db->create_node(nids.back());
        commit_test::set_node_bytes(*n, commit_test::pattern(3000, i));
        n->save();
      }
      db->commit(true);
    }
    if (ansi)
      spoil_maps<unsigned int>(path, format, true);
    else
      spoil_maps<unsigned long long>(path, format, true);
    {
      pstlib::shared_db_ptr db = pstlib::open_database(path);
      for (unsigned int i = 0; i < 30; ++i) {
        pstlib::node n = db->create_node(db->alloc_nid(pstlib::nid_type_normal_message));
        commit_test::set_node_bytes(*n, commit_test::pattern(3000, 100 + i));
        n->save();
      }
      db->commit(true);
      pstlib::root_values roots;
      db->get_root_info(roots);
      EXPECT_EQ(roots.fAMapValid, pstlib::amap_valid);
    }
    pstlib::shared_db_ptr db = pstlib::open_database(path);
    for (unsigned int i = 0; i < 30; ++i) {
      pstlib::node n = db->lookup_node(nids[i]);
      EXPECT_TRUE(commit_test::node_bytes(*n) == commit_test::pattern(3000, i)) << "node " << i;
    }
    REQUIRE_SHARED(checker, "tools/pstcheck.py");
    std::string errors;
    EXPECT_EQ(commit_test::run_pstcheck(checker, {path}, errors), 0) << errors;
  }
}

TEST(AllocationMap, AnsiFileRefusesToGrowPast4GiB) {
  const std::string dir = test_support::OutputDir("ndb/amap_ansi_limit");
  const std::string path = ndb_test::make_empty(dir, "file.pst", pstlib::pst_format_ansi);
  typedef pstlib::header_layout<unsigned int> layout;
  // The last span that still ends within 32-bit offsets, in a sparse file.
  const unsigned long long last_amap = 0x4400 + ((0xFFFFFFFFull - 0x4400) / 0x3E000 - 1) * 0x3E000;
  const unsigned long long eof = last_amap + 0x3E000;
  std::vector<unsigned char> four(4);
  pstlib::write_le<unsigned int>(four.data(), static_cast<unsigned int>(eof));
  ndb_test::write_bytes(path, layout::file_eof, four);
  pstlib::write_le<unsigned int>(four.data(), static_cast<unsigned int>(last_amap));
  ndb_test::write_bytes(path, layout::amap_last, four);
  ndb_test::fix_header_crcs(path, pstlib::pst_format_ansi);
  boost::filesystem::resize_file(path, eof);
  const std::vector<unsigned char> header = ndb_test::read_bytes(path, 0, layout::image_size);
  {
    pstlib::shared_db_ptr db = pstlib::open_database(path);
    pstlib::node n = db->create_node(db->alloc_nid(pstlib::nid_type_normal_message));
    commit_test::set_node_bytes(*n, commit_test::pattern(300000, 1));
    EXPECT_THROW(n->save(), std::length_error);
  }
  EXPECT_EQ(boost::filesystem::file_size(path), eof);
  EXPECT_TRUE(ndb_test::read_bytes(path, 0, layout::image_size) == header);
  boost::filesystem::remove(path);  // a sparse 4 GiB file is no file to keep for the checkers
}

}  // namespace
