/*
 * Builds a block clean and, on its first change, swaps its id for a fresh one while remembering
 * the old.
 */
#include "pst/ndb/block.h"

#include <boost/thread/lock_guard.hpp>

#include "pst/ndb/db_context.h"

namespace pstlib {

block::block(const boost::shared_ptr<db_context>& db, unsigned long long bid, unsigned long long registered_bid,
             unsigned long long ib, unsigned short cb)
    : m_dirty(false),
      m_cb(cb),
      m_bid(bid),
      m_registered_bid(registered_bid),
      m_ib(ib),
      m_db(db),
      m_registered_holder(0),
      m_taken_over_bid(0) {}

void block::touch() {
  boost::lock_guard<boost::recursive_mutex> guard(m_mutex);
  const bool taken_over = m_dirty && m_ib != 0;
  if (m_dirty && !taken_over) return;
  // Drawn before any field changes, so a throw once the database is gone leaves the block as it
  // was.
  const unsigned long long fresh = get_db()->alloc_bid(is_internal());
  if (!taken_over && m_bid != 0) m_registered_bid = m_bid;
  // Must run before m_bid is overwritten below.
  if (taken_over) m_taken_over_bid = m_bid;
  m_dirty = true;
  m_ib = 0;
  m_cb = 0;
  m_bid = fresh;
}

}  // namespace pstlib
