#pragma once

// The in-memory base of every 512-byte page: B-tree pages and allocation-map
// pages. A page remembers where it came from (its BREF) and whether it has
// changed since it was read or last written.

#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <boost/weak_ptr.hpp>

#include "pst/ndb/entries.h"
#include "pst/ndb/ndb_fwd.h"

namespace pstlib {

class page {
 public:
  // A clean page at ref, owned by db (held weakly).
  page(const boost::shared_ptr<db_context>& db, const BREF& ref);
  virtual ~page() {}
  page(const page&) = delete;
  page& operator=(const page&) = delete;

  // The first modification: marks the page dirty and gives it a fresh page id
  // from the database; ib is kept. Later calls do nothing.
  void touch();

  bool is_dirty() const { return m_dirty; }
  // Page writers clear the flag once the page is on disk.
  void set_dirty(bool dirty) { m_dirty = dirty; }

  const BREF& get_bref() const { return m_bref; }
  unsigned long long get_page_id() const { return m_bref.bid; }
  unsigned long long get_location() const { return m_bref.ib; }
  // Commit gives a new page its place in the file.
  void set_location(unsigned long long ib) { m_bref.ib = ib; }

  // The owning database; boost::bad_weak_ptr once it is gone.
  boost::shared_ptr<db_context> get_db() const { return boost::shared_ptr<db_context>(m_db); }

 protected:
  // Guards touch and the lazy loading of child pages.
  boost::recursive_mutex& get_mutex() const { return m_mutex; }

 private:
  bool m_dirty;
  boost::weak_ptr<db_context> m_db;
  BREF m_bref;  // bid = page id, ib = file offset (0: no place yet)
  mutable boost::recursive_mutex m_mutex;
};

}  // namespace pstlib
