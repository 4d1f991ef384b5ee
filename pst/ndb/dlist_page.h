#pragma once

// The density list in memory ([MS-PST] 2.2.2.7.4 DLISTPAGE, at 0x4200; its
// layout on disk is in disk_io.h): the AMap pages ranked by free slots. The
// allocation map keeps it for the file and turns to it for spans whose AMap
// page is not in memory.

#include <map>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "pst/ndb/disk_io.h"
#include "pst/ndb/page.h"

namespace pstlib {

class dlist_page : public page {
 public:
  typedef std::multimap<unsigned long long, unsigned int> free_slot_index;  // free slots -> AMap page number

  // Empty: flags 0, current page 0, no entries.
  explicit dlist_page(const boost::shared_ptr<db_context>& db);
  // From disk: flags and current page as stored, then each entry in stored
  // order through update (so the stored current page survives only in a list
  // without entries).
  dlist_page(const boost::shared_ptr<db_context>& db, const dlist_contents& stored);

  // Puts page at its new rank: after the pages with the same count, and
  // current page becomes the page with the most free slots (among equal
  // counts the one updated last).
  void update(unsigned int page_number, unsigned long long free_slots);

  unsigned int get_current_page() const { return m_current_page; }
  // The pages with at least slots free slots, fewest free slots first.
  std::vector<unsigned int> pages_with_free_slots(unsigned long long slots) const;
  // The list as written: entries in decreasing order of free slots.
  dlist_contents to_contents() const;

 private:
  unsigned char m_flags;         // bFlags as read
  unsigned int m_current_page;   // ulCurrentPage
  free_slot_index m_by_free_slots;
  std::map<unsigned int, free_slot_index::iterator> m_by_page;  // page number -> its element above
};

}  // namespace pstlib
