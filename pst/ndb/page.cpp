/*
 * Gives a page its new id on the first change, allocated before the page is marked dirty, so a
 * throw leaves it clean.
 */
#include "pst/ndb/page.h"

#include <boost/thread/lock_guard.hpp>

#include "pst/ndb/db_context.h"

namespace pstlib {

page::page(const boost::shared_ptr<db_context>& db, const BREF& ref) : m_dirty(false), m_db(db), m_bref(ref) {}

void page::touch() {
  boost::lock_guard<boost::recursive_mutex> guard(m_mutex);
  if (m_dirty) return;
  const unsigned long long bid = get_db()->alloc_page_bid();
  m_dirty = true;
  m_bref.bid = bid;
}

}  // namespace pstlib
