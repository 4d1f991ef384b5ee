#pragma once

// An AMap page in memory ([MS-PST] 2.2.2.7.2): the bitmap of one span of
// 3968 slots of 64 bytes (allocation_geometry.h). Slot i is bit 7 - i % 8 of
// byte i / 8; 1 = in use. Slots 0 to 7 are the AMap page itself; the PMap,
// FMap and FPMap pages of the span are marked in use from the page's birth.
// Its BREF has bid = ib = the page's location.
//
// On disk the bitmap is the page data (Unicode) or follows 4 zero bytes of
// padding (ANSI); see disk_io::write_map_page.

#include <vector>

#include <boost/shared_ptr.hpp>

#include "pst/ndb/allocation_geometry.h"
#include "pst/ndb/page.h"
#include "pst/ndb/page_trailer.h"

namespace pstlib {

class amap_page : public page {
 public:
  // From disk: the bitmap as read. REQUIRES: bitmap.size() == map_page_table_size.
  amap_page(const boost::shared_ptr<db_context>& db, const BREF& ref, const std::vector<unsigned char>& bitmap);
  // New and empty at ref.ib: only the AMap page and the span's fixed map pages in use.
  amap_page(const boost::shared_ptr<db_context>& db, const BREF& ref);

  // Marks ceil(size / 64) slots in use and returns their location, or 0 when
  // the span has no such run. page_aligned takes the first wholly free
  // 512-byte-aligned run of 8 slots, whatever size is.
  unsigned long long allocate(unsigned long long size, bool page_aligned);

  // The slot of location in this span; std::invalid_argument
  // "location not corresponding to current page" for a location outside it.
  unsigned long long slot_of_location(unsigned long long location) const;

  // REQUIRES: first + count <= slots_per_span.
  bool is_run_in_use(unsigned long long first, unsigned long long count) const;
  // Marks the run in use (slots already in use stay so).
  void mark_in_use(unsigned long long first, unsigned long long count);
  // REQUIRES: every slot of the run is in use.
  void mark_free(unsigned long long first, unsigned long long count);

  unsigned long long get_free_slots() const { return m_free_slots; }
  const std::vector<unsigned char>& get_bitmap() const { return m_bitmap; }

  // The room of the span, as of the last change: the longest run of free
  // slots, and how many wholly free 512-byte-aligned runs of 8 slots it has
  // (a B-tree page takes one). allocate succeeds exactly when the request
  // fits one of them.
  unsigned long long get_longest_free_run() const;
  unsigned long long get_free_page_runs() const;

 private:
  bool is_used(unsigned long long slot) const { return (m_bitmap[slot / 8] & (0x80 >> (slot % 8))) != 0; }
  void set_used(unsigned long long slot) { m_bitmap[slot / 8] |= static_cast<unsigned char>(0x80 >> (slot % 8)); }
  void mark_fixed_page(unsigned long long location);
  unsigned long long find_run(unsigned long long need) const;
  void advance_first_free(unsigned long long from);
  void measure_room() const;

  std::vector<unsigned char> m_bitmap;  // map_page_table_size bytes
  unsigned long long m_free_slots;      // 0 bits among the span's slots
  unsigned long long m_first_free;      // no slot below this is free (a search hint)
  mutable bool m_room_known;            // the two below match the bitmap
  mutable unsigned long long m_longest_free_run;
  mutable unsigned long long m_free_page_runs;
};

// The PMap, FMap and FPMap pages ([MS-PST] 2.2.2.7.3, 2.2.2.7.5, 2.2.2.7.6):
// fixed pages whose contents are constant tables (PMap and FPMap all 0xFF,
// FMap all 0x00), shared by every page of a kind. BREF bid = ib = location.
class pmap_page : public page {
 public:
  pmap_page(const boost::shared_ptr<db_context>& db, const BREF& ref) : page(db, ref) {}
  static const unsigned char* table();
};

class fmap_page : public page {
 public:
  fmap_page(const boost::shared_ptr<db_context>& db, const BREF& ref) : page(db, ref) {}
  static const unsigned char* table();
};

class fpmap_page : public page {
 public:
  fpmap_page(const boost::shared_ptr<db_context>& db, const BREF& ref) : page(db, ref) {}
  static const unsigned char* table();
};

}  // namespace pstlib
