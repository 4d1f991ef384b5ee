/*
 * Hands out and takes back file space in 64-byte slots, keeping the AMap pages, the density list,
 * the room index and the header's free count in step. An allocation tries the spans in memory,
 * then loads others from disk, then grows the file; whichever succeeds goes through allocate_in,
 * which updates that state. Places the file on disk still uses wait in m_deferred until a database
 * commit calls write_for_commit and then commit_succeeded or commit_failed. Maps found invalid at
 * opening are rebuilt from the B-trees before space is handed out or released.
 */
#include "pst/ndb/allocation_map.h"

#include <algorithm>
#include <stdexcept>

#include <boost/thread/lock_guard.hpp>

#include "pst/ndb/btree_page.h"
#include "pst/ndb/db_context.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/global_mutex.h"

namespace pstlib {

namespace {

// The mutex is recursive because locked operations call one another: allocate takes it, then
// rebuild, commit and mark_invalid take it again on the same thread.
typedef boost::lock_guard<boost::recursive_mutex> global_lock;

// AMap pages kept in memory across a commit (a page takes about 600 bytes;
// this many cover 4 GiB of file); beyond this the cache is emptied once
// written, and pages are read again when needed. The pages in memory are
// those an allocation finds room in at once.
const std::size_t amap_cache_limit = 16384;
// New fixed map pages held before a rebuild writes them out.
const std::size_t fixed_page_batch_limit = 1000;

const unsigned long long ansi_file_end_limit = 0xFFFFFFFFull;

// Rounds up to whole slots: 64 bytes give 1, 100 give (100 + 63) / 64 = 2, and 0 gives 0, which
// allocate raises to 1.
unsigned long long slots_for(unsigned long long size) { return (size + slot_size - 1) / slot_size; }

BREF bref_at(unsigned long long location) { return BREF{location, location}; }

// Walks the tree depth first; the map's key, the location, puts the extents in file order for
// rebuild_spans.
template <typename K, typename V>
void collect_pages(const boost::shared_ptr<bt_page<K, V>>& page, std::map<unsigned long long, unsigned long long>& extents) {
  extents.insert(std::make_pair(page->get_location(), static_cast<unsigned long long>(page_size)));
  const bt_nonleaf_page<K, V>* nonleaf = dynamic_cast<const bt_nonleaf_page<K, V>*>(page.get());
  if (!nonleaf) return;
  for (unsigned int i = 0; i < nonleaf->num_values(); ++i) collect_pages<K, V>(nonleaf->get_child_page(i), extents);
}

void collect_blocks(const boost::shared_ptr<bbt_page>& page, const db_context& db,
                    std::map<unsigned long long, unsigned long long>& extents) {
  if (const bbt_nonleaf_page* nonleaf = dynamic_cast<const bbt_nonleaf_page*>(page.get())) {
    for (unsigned int i = 0; i < nonleaf->num_values(); ++i) collect_blocks(nonleaf->get_child_page(i), db, extents);
    return;
  }
  const bbt_leaf_page& leaf = dynamic_cast<const bbt_leaf_page&>(*page);
  for (unsigned int i = 0; i < leaf.num_values(); ++i) {
    const BBTLEAFENTRY_INFO& entry = leaf.get_value(i);
    extents.insert(std::make_pair(entry.ref.ib, db.disk_block_size(entry.cb)));
  }
}

}  // namespace

allocation_map::allocation_map(const boost::shared_ptr<db_context>& db, const stage_roots_fn& stage_roots)
    : m_db(db), m_stage_roots(stage_roots), m_amap_count(0), m_valid_on_disk(false), m_trusted(false),
      m_file_end_limit(db->get_version() <= version_last_ansi ? ansi_file_end_limit : ~0ull),
      m_deferred_released(false) {
  global_lock lock(global_mutex());
  db->get_root_info(m_roots);
  // The first AMap page lies less than one span into the file, so the division gives a span number
  // directly: 0x4400 gives 0 and a count of 1, 0x42400 gives 1 and a count of 2.
  m_amap_count = m_roots.ibAMapLast / amap_span_size + 1;
  m_disk_amap_free = m_roots.cbAMapFree;
  m_valid_on_disk = m_roots.fAMapValid == amap_valid;
  m_trusted = m_valid_on_disk;
  try {
    m_dlist = db->read_dlist_page();
  } catch (const unexpected_page&) {
    m_dlist = db->create_dlist_page();
  }
}

void allocation_map::load_amap_page(unsigned long long n) {
  global_lock lock(global_mutex());
  const unsigned long long location = amap_location_of_span(n);
  if (location > m_roots.ibAMapLast) return;
  add_to_cache(get_db()->read_amap_page(bref_at(location)), n);
}

// Pages are appended one by one and dropped all together, so the positions in m_cache_index stay
// right. The room is measured here because the index holds nothing yet for a page just read or
// created.
void allocation_map::add_to_cache(const boost::shared_ptr<amap_page>& page, unsigned long long n) {
  m_cache_index[n] = m_cache.size();
  m_cache.push_back(page);
  m_rooms.set(static_cast<std::size_t>(n), page->get_longest_free_run(), page->get_free_page_runs());
}

// commit and commit_succeeded call this once the changed pages are written; rebuild can call it
// without writing because it makes the pages anew.
void allocation_map::clear_cache() {
  m_cache.clear();
  m_cache_index.clear();
  m_rooms.clear();
}

void allocation_map::note_measured(unsigned long long n, const amap_page& page) {
  m_dlist->update(static_cast<unsigned int>(n), page.get_free_slots());
  m_rooms.set(static_cast<std::size_t>(n), page.get_longest_free_run(), page.get_free_page_runs());
}

// Measuring the runs after every allocation and free would cost a bitmap
// pass each; the room is only bounded from what the index held, and
// measured when the span is found short.
void allocation_map::note_freed(unsigned long long n, const amap_page& page, unsigned long long slots) {
  m_dlist->update(static_cast<unsigned int>(n), page.get_free_slots());
  m_rooms.widen(static_cast<std::size_t>(n), slots, page.get_free_slots());
}

// The free slots bound both figures from above: with 20 slots free, no run is longer than 20 and
// at most 20 / 8 = 2 aligned runs of 8 remain. allocate corrects a bound that proves too high.
void allocation_map::note_allocated(unsigned long long n, const amap_page& page) {
  m_dlist->update(static_cast<unsigned int>(n), page.get_free_slots());
  m_rooms.bound(static_cast<std::size_t>(n), page.get_free_slots(), page.get_free_slots() / slots_per_map_page);
}

boost::shared_ptr<amap_page> allocation_map::amap_of_span(unsigned long long n) {
  std::map<unsigned long long, std::size_t>::const_iterator at = m_cache_index.find(n);
  if (at == m_cache_index.end()) {
    load_amap_page(n);
    at = m_cache_index.find(n);
    // load_amap_page returns quietly for a span past ibAMapLast, so a second miss means that the
    // file has no such span.
    if (at == m_cache_index.end()) throw unexpected_page("nonsensical page location; past eof");
  }
  return m_cache[at->second];
}

unsigned long long allocation_map::allocate(unsigned long long size, bool page_aligned) {
  global_lock lock(global_mutex());
  if (size > span_data_size) throw std::invalid_argument("size crossing data section boundary");
  rebuild();
  const unsigned long long need = page_aligned ? slots_per_map_page : std::max(1ull, slots_for(size));
  std::size_t n = 0;
  // The index may hold upper bounds, so a span it names can still refuse. Storing the measured
  // runs lowers the promise to what is there, and the search can move on instead of asking the
  // same span again.
  while (m_rooms.lowest_with_room(need, page_aligned, n)) {
    const unsigned long long location = allocate_in(n, size, page_aligned);
    if (location != 0) return location;
    // The index promised more than the span has left: measure it.
    const boost::shared_ptr<amap_page> page = amap_of_span(n);
    m_rooms.set(n, page->get_longest_free_run(), page->get_free_page_runs());
  }
  if (find_room_on_disk(need, page_aligned, n)) {
    const unsigned long long location = allocate_in(n, size, page_aligned);
    if (location != 0) return location;
  }
  // One growth may not be enough: 253440 bytes need slots 8 to 3967, but where a span has a PMap
  // page, that page lies in slots 8 to 15. The next span is then tried.
  for (;;) {
    grow();
    const unsigned long long location = allocate_in(static_cast<std::size_t>(m_amap_count - 1), size, page_aligned);
    if (location != 0) return location;
  }
}

bool allocation_map::find_room_on_disk(unsigned long long need, bool page_aligned, std::size_t& n) {
  if (m_cache.size() >= m_amap_count) return false;
  // A page-aligned request needs a free aligned run of 8 slots; 8 free slots that straddle a
  // 512-byte boundary do not serve.
  const auto holds = [&](const amap_page& page) {
    return page_aligned ? page.get_free_page_runs() != 0 : page.get_longest_free_run() >= need;
  };
  // The density list's pages first, fewest free slots first. A list naming
  // a page past the last span (damaged) is not trusted.
  for (unsigned int candidate : m_dlist->pages_with_free_slots(need)) {
    if (candidate >= m_amap_count || m_cache_index.count(candidate)) continue;
    if (holds(*amap_of_span(candidate))) {
      n = candidate;
      return true;
    }
  }
  // The list holds at most 119 pages (none in an ANSI file): every other
  // span, lowest first. A span whose AMap page cannot be read is left alone.
  for (unsigned long long candidate = 0; candidate < m_amap_count; ++candidate) {
    if (m_cache_index.count(candidate) || m_unreadable_spans.count(candidate)) continue;
    try {
      if (holds(*amap_of_span(candidate))) {
        n = static_cast<std::size_t>(candidate);
        return true;
      }
    } catch (const database_corrupt&) {
      // Without this note, each later search that gets this far would read the failing page again.
      m_unreadable_spans.insert(candidate);
    }
  }
  return false;
}

unsigned long long allocation_map::allocate_in(std::size_t n, unsigned long long size, bool page_aligned) {
  boost::shared_ptr<amap_page> page = amap_of_span(n);
  const unsigned long long before = page->get_free_slots();
  const unsigned long long location = page->allocate(size, page_aligned);
  if (location == 0) return 0;
  page->set_dirty(true);
  note_allocated(n, *page);
  // The count follows what the page itself gave up, in whole slots: a request of 100 bytes that
  // takes 2 slots lowers it by 128.
  m_roots.cbAMapFree -= (before - page->get_free_slots()) * slot_size;
  return location;
}

// Adds one span at the end of the file. Its map pages are written before the
// header on disk counts the span; that header's free count is the one the
// map pages on disk give, so a file left between commits stays consistent.
void allocation_map::grow() {
  boost::shared_ptr<db_context> db = get_db();
  const unsigned long long amap = m_roots.ibAMapLast + amap_span_size;
  const unsigned long long old_eof = m_roots.ibFileEof;
  const unsigned long long new_eof = old_eof + amap_span_size;
  // Both the new span's end and the new end of file must fit, because the old end of file need not
  // coincide with the end of a span.
  if (amap + amap_span_size > m_file_end_limit || new_eof > m_file_end_limit)
    throw std::length_error("allocation past the 4 GiB that an ANSI file's 32-bit offsets hold");

  boost::shared_ptr<amap_page> page = db->create_amap_page(bref_at(amap));
  const unsigned long long span_free = page->get_free_slots() * slot_size;

  // The span's last bytes extend the file; the rest reads as zeros.
  db->write_raw(std::vector<unsigned char>(page_size, 0), new_eof - page_size);

  root_values grown = m_roots;
  grown.ibAMapLast = amap;
  grown.ibFileEof = new_eof;
  const root_values before = m_roots;
  // The in-memory header must already hold the raised end of file, since the pages written next
  // lie in the new span. A failure below stages the old values again, and m_roots has not changed
  // by then.
  m_stage_roots(grown);
  try {
    db->write_amap_page(page);
    if (unsigned long long at = pmap_location_in_span(amap))
      db->write_pmap_page(boost::shared_ptr<pmap_page>(new pmap_page(db, bref_at(at))));
    if (unsigned long long at = fmap_location_in_span(amap))
      db->write_fmap_page(boost::shared_ptr<fmap_page>(new fmap_page(db, bref_at(at))));
    if (unsigned long long at = fpmap_location_in_span(amap))
      db->write_fpmap_page(boost::shared_ptr<fpmap_page>(new fpmap_page(db, bref_at(at))));
    root_values on_disk = grown;
    on_disk.fAMapValid = m_valid_on_disk ? amap_valid : amap_invalid;
    // Allocations since the last map write are counted in m_roots but not in the pages on disk.
    // With 253440 bytes free on disk, 128 of them taken in memory and 253440 in the new span, the
    // header gets 506880 while m_roots comes to 506752.
    on_disk.cbAMapFree = m_disk_amap_free + span_free;
    db->set_root_info(on_disk);
  } catch (...) {
    m_stage_roots(before);
    throw;
  }
  m_roots.ibAMapLast = amap;
  m_roots.ibFileEof = new_eof;
  m_roots.cbAMapFree += span_free;
  m_disk_amap_free += span_free;
  page->set_dirty(false);
  add_to_cache(page, m_amap_count);
  ++m_amap_count;
  m_dlist->update(static_cast<unsigned int>(m_amap_count - 1), page->get_free_slots());
}

void allocation_map::free(unsigned long long location, unsigned long long size) {
  global_lock lock(global_mutex());
  if (location == 0) return;
  rebuild();
  release(location, size);
}

void allocation_map::release(unsigned long long location, unsigned long long size) {
  if (location < first_amap_location) throw std::invalid_argument("invalid location address");
  const unsigned long long n = span_of_location(location);
  if (n >= m_amap_count) throw unexpected_page("nonsensical page location; past eof");
  boost::shared_ptr<amap_page> page = amap_of_span(n);
  const unsigned long long slot = page->slot_of_location(location);
  const unsigned long long count = slots_for(size);
  if (slot < amap_own_slots) throw std::invalid_argument("invalid location address");
  if (slot + count > slots_per_span) throw std::invalid_argument("size crossing data section boundary");
  // A run not wholly in use is refused: counting free slots a second time would raise cbAMapFree
  // above the real room.
  if (!page->is_run_in_use(slot, count)) throw std::invalid_argument("invalid location.");
  page->mark_free(slot, count);
  page->set_dirty(true);
  note_freed(n, *page, count);
  m_roots.cbAMapFree += count * slot_size;
}

void allocation_map::defer_free(unsigned long long location, unsigned long long size) {
  global_lock lock(global_mutex());
  if (location != 0) m_deferred.push_back(std::make_pair(location, size));
}

// Frees all the deferred places or none: when one is refused, those before it are marked in use
// again and the list keeps them all. m_deferred_released tells undo_release that there is
// something to take back.
void allocation_map::release_deferred() {
  rebuild();
  std::size_t done = 0;
  try {
    for (; done < m_deferred.size(); ++done) release(m_deferred[done].first, m_deferred[done].second);
  } catch (...) {
    for (std::size_t i = 0; i < done; ++i) mark_extent(m_deferred[i].first, m_deferred[i].second, true);
    throw;
  }
  m_deferred_released = true;
}

// The released places in use again, still deferred: the header that
// dropped them did not reach the file.
void allocation_map::undo_release() {
  if (m_deferred_released)
    for (const std::pair<unsigned long long, unsigned long long>& place : m_deferred)
      mark_extent(place.first, place.second, true);
  m_deferred_released = false;
}

void allocation_map::cancel_deferred() {
  global_lock lock(global_mutex());
  undo_release();
  m_deferred.clear();
}

// Marks an extent in use in its span (slots already in use stay so); note
// false leaves the density list and the room index to the caller.
void allocation_map::mark_extent(unsigned long long location, unsigned long long size, bool note) {
  const unsigned long long n = span_of_location(location);
  boost::shared_ptr<amap_page> page = amap_of_span(n);
  const unsigned long long slot = page->slot_of_location(location);
  const unsigned long long count = slots_for(size);
  if (slot < amap_own_slots) throw std::invalid_argument("invalid location address");
  if (slot + count > slots_per_span) throw std::invalid_argument("size crossing data section boundary");
  const unsigned long long before = page->get_free_slots();
  page->mark_in_use(slot, count);
  page->set_dirty(true);
  if (note) note_allocated(n, *page);
  // Counting the page's own difference keeps overlapping extents right: slots already in use
  // change nothing in cbAMapFree.
  m_roots.cbAMapFree -= (before - page->get_free_slots()) * slot_size;
}

void allocation_map::mark_invalid() {
  global_lock lock(global_mutex());
  m_roots.fAMapValid = amap_invalid;
  // One header write covers a run of changes; later calls find the mark already on disk and write
  // nothing.
  if (!m_valid_on_disk) return;
  get_db()->set_root_info(m_roots);
  m_valid_on_disk = false;
}

// The header says invalid before the first page here is written, and with valid true it says valid
// after the last one. A stop in between leaves the invalid mark, and the next opening of the file
// leads to a rebuild.
void allocation_map::commit(bool valid) {
  global_lock lock(global_mutex());
  mark_invalid();
  write_pages(nullptr);
  if (m_cache.size() >= amap_cache_limit) clear_cache();
  write_fixed_pages(false);
  get_db()->write_dlist_page(m_dlist);
  m_disk_amap_free = m_roots.cbAMapFree;
  if (valid) {
    m_roots.fAMapValid = amap_valid;
    get_db()->set_root_info(m_roots);
    m_valid_on_disk = true;
  }
}

// The changed AMap pages, marked clean; written lists them.
void allocation_map::write_pages(std::vector<boost::shared_ptr<amap_page>>* written) {
  boost::shared_ptr<db_context> db = get_db();
  for (const boost::shared_ptr<amap_page>& page : m_cache) {
    if (!page->is_dirty()) continue;
    db->write_amap_page(page);
    page->set_dirty(false);
    if (written) written->push_back(page);
  }
}

void allocation_map::write_fixed_pages(bool keep_until_confirmed) {
  boost::shared_ptr<db_context> db = get_db();
  for (const boost::shared_ptr<pmap_page>& page : m_new_pmaps) db->write_pmap_page(page);
  for (const boost::shared_ptr<fmap_page>& page : m_new_fmaps) db->write_fmap_page(page);
  for (const boost::shared_ptr<fpmap_page>& page : m_new_fpmaps) db->write_fpmap_page(page);
  // This point is reached after all the writes, so one that throws leaves the lists whole. Kept
  // pages move to the unconfirmed lists, from which commit_failed brings them back.
  if (keep_until_confirmed) {
    m_unconfirmed_pmaps.insert(m_unconfirmed_pmaps.end(), m_new_pmaps.begin(), m_new_pmaps.end());
    m_unconfirmed_fmaps.insert(m_unconfirmed_fmaps.end(), m_new_fmaps.begin(), m_new_fmaps.end());
    m_unconfirmed_fpmaps.insert(m_unconfirmed_fpmaps.end(), m_new_fpmaps.begin(), m_new_fpmaps.end());
  }
  m_new_pmaps.clear();
  m_new_fmaps.clear();
  m_new_fpmaps.clear();
}

// The deferred places are freed first, so that the AMap pages written here already show them free;
// the invalid mark must reach the header before those pages change.
void allocation_map::write_for_commit() {
  global_lock lock(global_mutex());
  release_deferred();
  mark_invalid();
  write_pages(&m_unconfirmed_amaps);
  write_fixed_pages(true);
  get_db()->write_dlist_page(m_dlist);
}

void allocation_map::commit_succeeded() {
  global_lock lock(global_mutex());
  if (m_deferred_released) m_deferred.clear();
  m_deferred_released = false;
  m_unconfirmed_amaps.clear();
  m_unconfirmed_pmaps.clear();
  m_unconfirmed_fmaps.clear();
  m_unconfirmed_fpmaps.clear();
  // The pages from write_for_commit now count as written, so the disk's free count catches up with
  // the live one.
  m_disk_amap_free = m_roots.cbAMapFree;
  m_roots.fAMapValid = amap_valid;
  m_valid_on_disk = true;
  // Emptying the cache waits until here: commit_failed marks written pages dirty again, and
  // write_pages finds dirty pages by walking m_cache.
  if (m_cache.size() >= amap_cache_limit) clear_cache();
}

// Takes back the releases and queues the written pages again. The density list needs no such note,
// since both ways of committing write it whether it changed or not.
void allocation_map::commit_failed() {
  global_lock lock(global_mutex());
  undo_release();
  for (const boost::shared_ptr<amap_page>& page : m_unconfirmed_amaps) page->set_dirty(true);
  m_new_pmaps.insert(m_new_pmaps.begin(), m_unconfirmed_pmaps.begin(), m_unconfirmed_pmaps.end());
  m_new_fmaps.insert(m_new_fmaps.begin(), m_unconfirmed_fmaps.begin(), m_unconfirmed_fmaps.end());
  m_new_fpmaps.insert(m_new_fpmaps.begin(), m_unconfirmed_fpmaps.begin(), m_unconfirmed_fpmaps.end());
  m_unconfirmed_amaps.clear();
  m_unconfirmed_pmaps.clear();
  m_unconfirmed_fmaps.clear();
  m_unconfirmed_fpmaps.clear();
}

root_values allocation_map::valid_roots() {
  global_lock lock(global_mutex());
  root_values roots = m_roots;
  roots.fAMapValid = amap_valid;
  return roots;
}

void allocation_map::collect_extents(std::map<unsigned long long, unsigned long long>& extents) {
  boost::shared_ptr<db_context> db = get_db();
  collect_pages<unsigned int, NBTLEAFENTRY_INFO>(db->get_nbt_root(), extents);
  boost::shared_ptr<bbt_page> bbt = db->get_bbt_root();
  collect_pages<unsigned long long, BBTLEAFENTRY_INFO>(bbt, extents);
  collect_blocks(bbt, *db, extents);
}

void allocation_map::rebuild() {
  global_lock lock(global_mutex());
  if (m_trusted) return;
  m_roots.cbPMapFree = 0;
  m_roots.cbAMapFree = 0;
  clear_cache();
  m_new_pmaps.clear();
  m_new_fmaps.clear();
  m_new_fpmaps.clear();
  m_dlist = get_db()->create_dlist_page();
  rebuild_spans();

  boost::shared_ptr<db_context> db = get_db();
  const unsigned long long eof = m_roots.ibFileEof;
  // With the file's end at 0x3F0000, this makes pages at 0x4600, 0x1F4600 and 0x3E4600.
  for (unsigned long long at = first_amap_location + pmap_offset_in_span; at < eof; at += pmap_interval) {
    m_new_pmaps.push_back(boost::shared_ptr<pmap_page>(new pmap_page(db, bref_at(at))));
    if (m_new_pmaps.size() >= fixed_page_batch_limit) commit(false);
  }
  // The first FMap page lies at 0x1F04800 and the first FPMap page far beyond it, so a shorter
  // file needs neither.
  if (eof > first_fmap_amap + fmap_offset_in_span) {
    for (unsigned long long at = first_fmap_amap + fmap_offset_in_span; at < eof; at += fmap_interval) {
      m_new_fmaps.push_back(boost::shared_ptr<fmap_page>(new fmap_page(db, bref_at(at))));
      if (m_new_fmaps.size() >= fixed_page_batch_limit) commit(false);
    }
    for (unsigned long long at = first_fpmap_location; at < eof; at += fpmap_interval)
      m_new_fpmaps.push_back(boost::shared_ptr<fpmap_page>(new fpmap_page(db, bref_at(at))));
  }
  m_trusted = m_valid_on_disk;
  commit(true);
}

// Fresh AMap pages for every span, marked from the extents of the B-tree
// pages and blocks. Extents below the first span (a place never given, such
// as a page not yet placed) are skipped; extents past the last span ignored.
void allocation_map::rebuild_spans() {
  boost::shared_ptr<db_context> db = get_db();
  std::map<unsigned long long, unsigned long long> extents;
  collect_extents(extents);
  // One pass is enough: the extents are sorted by location and the spans go upwards, so the
  // iterator never steps back.
  std::map<unsigned long long, unsigned long long>::const_iterator extent = extents.lower_bound(first_amap_location);
  for (unsigned long long n = 0; n < m_amap_count; ++n) {
    const unsigned long long location = amap_location_of_span(n);
    boost::shared_ptr<amap_page> page = db->create_amap_page(bref_at(location));
    page->set_dirty(true);
    add_to_cache(page, n);
    m_roots.cbAMapFree += page->get_free_slots() * slot_size;
    m_roots.ibAMapLast = location;
    for (; extent != extents.end() && extent->first < location + amap_span_size; ++extent)
      mark_extent(extent->first, extent->second, false);
    // The span is measured once, after its extents are marked, which is why mark_extent is told
    // not to note them.
    note_measured(n, *page);
    // A full cache is written and dropped here. The extents that start in this span are done by
    // then, so the loop does not need its page again.
    if (m_cache.size() >= amap_cache_limit) commit(false);
  }
}

}  // namespace pstlib
