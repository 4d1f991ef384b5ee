#pragma once

// The allocation map of one PST file ([MS-PST] 2.2.2.7.2 to 2.2.2.7.6): finds
// room for new pages and blocks in 64-byte slots, frees the room of blocks no
// longer referenced, grows the file span by span with the fixed map pages of
// each new span, keeps the density list, writes the map pages back and keeps
// the header's ROOT values (header.h) in step. Geometry in allocation_geometry.h.
//
// Safety rules kept here:
// - a grown span's AMap page (and its PMap, FMap, FPMap page) is written
//   before any header that counts the span;
// - a header written between commits (a growth) carries free counts that
//   match the map pages on disk, so the file on disk stays consistent;
// - places the file on disk still uses are only released (defer_free) once a
//   header that no longer uses them has been written;
// - an ANSI file never grows past what its 32-bit offsets hold;
// - map pages a commit wrote count as written only once its header is on
//   disk: a failed commit writes them again.
//
// Room is taken from the lowest span that has it (room_index.h over the AMap
// pages in memory, then the density list and every other span), so that the
// file grows only when no span holds a request.
//
// Every operation runs under global_mutex().

#include <map>
#include <set>
#include <utility>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "pst/ndb/amap_page.h"
#include "pst/ndb/dlist_page.h"
#include "pst/ndb/header.h"
#include "pst/ndb/room_index.h"

namespace pstlib {

class allocation_map {
 public:
  // Puts ROOT values into the database's in-memory header only.
  typedef boost::function<void(const root_values&)> stage_roots_fn;

  // Reads the ROOT values and the density list (a new empty list when the
  // file has none). No AMap page is read. stage_roots lets a growth raise the
  // in-memory end of file before the header on disk counts the new span.
  allocation_map(const boost::shared_ptr<db_context>& db, const stage_roots_fn& stage_roots);
  allocation_map(const allocation_map&) = delete;
  allocation_map& operator=(const allocation_map&) = delete;

  // The location of size bytes (whole slots); page_aligned asks for a
  // 512-byte-aligned run of 8 slots (B-tree pages). The room comes from the
  // lowest span that has it (spans in memory first, then those the density
  // list names); the file grows only when no span has it.
  // std::invalid_argument "size crossing data section boundary" above 253440
  // bytes; std::length_error when an ANSI file would grow past 4 GiB (nothing
  // is written then).
  unsigned long long allocate(unsigned long long size, bool page_aligned);
  // Returns ceil(size / 64) slots at location to the free pool; location 0 does nothing.
  void free(unsigned long long location, unsigned long long size);

  // Places the file on disk still uses: kept in use until the commit that
  // writes a header without them.
  void defer_free(unsigned long long location, unsigned long long size);
  // Forgets the deferred places unreleased: the trees went back to the file's
  // state, which still uses them.
  void cancel_deferred();

  // fAMapValid 0 on disk: the map pages are about to change.
  void mark_invalid();
  // Writes the changed map pages, the new fixed pages and the density list;
  // with valid true finally marks the maps valid on disk (the rebuild).
  void commit(bool valid);

  // A database commit's share, in three steps. write_for_commit frees the
  // deferred places and writes the changed map pages, the new fixed pages
  // and the density list (REQUIRES: no allocation until the commit ends).
  // Then either commit_succeeded, once the header that follows them (with
  // valid_roots()) is on disk, or commit_failed: the released places are in
  // use again and still deferred, and every page this commit wrote is
  // written again by the next one, since the writes may not have reached the file.
  void write_for_commit();
  root_values valid_roots();
  void commit_succeeded();
  void commit_failed();

  // Rebuilds every map page from the B-trees, when the maps were not valid
  // as the file was opened; does nothing otherwise. Runs before the first
  // allocation or release, so stale maps never hand out used room.
  void rebuild();

  // Loads AMap page n into the cache; nothing beyond ibAMapLast.
  void load_amap_page(unsigned long long n);

  const root_values& roots() const { return m_roots; }

 private:
  boost::shared_ptr<db_context> get_db() const { return boost::shared_ptr<db_context>(m_db); }
  boost::shared_ptr<amap_page> amap_of_span(unsigned long long n);
  void add_to_cache(const boost::shared_ptr<amap_page>& page, unsigned long long n);
  void clear_cache();
  // The density list and the room index follow a change of span n's page.
  void note_measured(unsigned long long n, const amap_page& page);
  void note_freed(unsigned long long n, const amap_page& page, unsigned long long slots);
  void note_allocated(unsigned long long n, const amap_page& page);
  // A span whose AMap page is not in memory and that holds need slots: the
  // density list's pages first, then every other span, each loaded to see;
  // false when none does.
  bool find_room_on_disk(unsigned long long need, bool page_aligned, std::size_t& n);
  // The allocation from span n, or 0 when it has no room.
  unsigned long long allocate_in(std::size_t n, unsigned long long size, bool page_aligned);
  void grow();
  void write_pages(std::vector<boost::shared_ptr<amap_page>>* written);
  void write_fixed_pages(bool keep_until_confirmed);
  void release_deferred();
  void undo_release();
  void rebuild_spans();
  void collect_extents(std::map<unsigned long long, unsigned long long>& extents);
  void mark_extent(unsigned long long location, unsigned long long size, bool note);
  void release(unsigned long long location, unsigned long long size);

  boost::weak_ptr<db_context> m_db;
  stage_roots_fn m_stage_roots;
  std::vector<boost::shared_ptr<amap_page>> m_cache;   // AMap pages loaded, in load order
  std::map<unsigned long long, std::size_t> m_cache_index;  // AMap page number -> position in m_cache
  room_index m_rooms;                                  // the room of the spans in m_cache
  std::set<unsigned long long> m_unreadable_spans;     // whose AMap page failed to load: no room taken there
  unsigned long long m_amap_count;                     // AMap pages in the file
  root_values m_roots;                                 // live values, as the maps in memory say
  unsigned long long m_disk_amap_free;                 // cbAMapFree as the map pages on disk say
  bool m_valid_on_disk;                                // the header on disk says fAMapValid 2
  bool m_trusted;                                      // the maps in memory describe the file
  unsigned long long m_file_end_limit;                 // largest file end the format's offsets hold
  boost::shared_ptr<dlist_page> m_dlist;
  std::vector<boost::shared_ptr<pmap_page>> m_new_pmaps;   // created, not yet written
  std::vector<boost::shared_ptr<fmap_page>> m_new_fmaps;
  std::vector<boost::shared_ptr<fpmap_page>> m_new_fpmaps;
  std::vector<std::pair<unsigned long long, unsigned long long>> m_deferred;  // (location, size)
  bool m_deferred_released;                            // released by a commit not yet ended
  // Written by a commit not yet ended: written again if it fails.
  std::vector<boost::shared_ptr<amap_page>> m_unconfirmed_amaps;
  std::vector<boost::shared_ptr<pmap_page>> m_unconfirmed_pmaps;
  std::vector<boost::shared_ptr<fmap_page>> m_unconfirmed_fmaps;
  std::vector<boost::shared_ptr<fpmap_page>> m_unconfirmed_fpmaps;
};

}  // namespace pstlib
