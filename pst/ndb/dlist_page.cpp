/*
 * Ranks AMap pages by free slots using two linked indexes: a multimap ordered by count, and a map
 * from page number to that page's element in it. Changes go through update, which must keep both
 * in step; the stored iterators stay valid because a multimap insert or erase leaves other
 * elements alone.
 */
#include "pst/ndb/dlist_page.h"

namespace pstlib {

namespace {
// The location doubles as the bid here; disk_io::write_dlist is given the real one.
const BREF dlist_ref = {dlist_page_location, dlist_page_location};
}

dlist_page::dlist_page(const boost::shared_ptr<db_context>& db) : page(db, dlist_ref), m_flags(0), m_current_page(0) {}

dlist_page::dlist_page(const boost::shared_ptr<db_context>& db, const dlist_contents& stored)
    : page(db, dlist_ref), m_flags(stored.flags), m_current_page(stored.current_page) {
  // If a page number is stored twice, the later entry wins.
  for (const dlist_entry& entry : stored.entries) update(entry.page, entry.free_slots);
}

void dlist_page::update(unsigned int page_number, unsigned long long free_slots) {
  std::map<unsigned int, free_slot_index::iterator>::iterator at = m_by_page.find(page_number);
  if (at != m_by_page.end()) {
    // A multimap key cannot be changed in place, and without the erase the page would be listed
    // under both counts.
    m_by_free_slots.erase(at->second);
    at->second = m_by_free_slots.insert(std::make_pair(free_slots, page_number));
  } else {
    m_by_page[page_number] = m_by_free_slots.insert(std::make_pair(free_slots, page_number));
  }
  m_current_page = m_by_free_slots.rbegin()->second;
}

std::vector<unsigned int> dlist_page::pages_with_free_slots(unsigned long long slots) const {
  std::vector<unsigned int> pages;
  // With counts 4, 10 and 12, asking for 10 starts at the page with 10 and also returns the one
  // with 12.
  for (free_slot_index::const_iterator it = m_by_free_slots.lower_bound(slots); it != m_by_free_slots.end(); ++it)
    pages.push_back(it->second);
  return pages;
}

dlist_contents dlist_page::to_contents() const {
  dlist_contents list;
  list.flags = m_flags;
  list.current_page = m_current_page;
  for (free_slot_index::const_reverse_iterator it = m_by_free_slots.rbegin(); it != m_by_free_slots.rend(); ++it)
    list.entries.push_back(dlist_entry{it->second, static_cast<unsigned int>(it->first)});
  return list;
}

}  // namespace pstlib
