// Block, page and node id allocation. The counters live in the in-memory
// header and reach the file at the next commit; a child context draws from
// its parent's counters.

#include <stdexcept>

#include <boost/thread/lock_guard.hpp>

#include "pst/ndb/database_impl.h"
#include "pst/ndb/global_mutex.h"
#include "pst/ndb/ids.h"

namespace pstlib {

namespace {
// Ids are built from counters in the header that m_io holds, and the global mutex covers each read
// and update so that two threads cannot take the same count. A context with a parent passes the
// call up and leaves its own header alone. Block and page counters hold the next value to give
// out, while a node counter holds the last one used.
typedef boost::lock_guard<boost::recursive_mutex> global_lock;

void check_nid_type(unsigned int type) {
  // Runs before the type picks a header counter; nid_type_count itself is already out of range.
  if (type >= nid_type_count) throw std::invalid_argument("nid type >= 32");
}
}  // namespace

template <typename T>
unsigned long long database_impl<T>::alloc_bid(bool is_internal) {
  if (m_parent) return m_parent->alloc_bid(is_internal);
  global_lock lock(global_mutex());
  header_image<T>& h = m_io.header();
  unsigned long long bid = h.bid_next_b();
  h.set_bid_next_b(bid + bid_step);
  // The internal bit goes on the returned id only, so the counter advances by bid_step for both
  // kinds of block.
  return is_internal ? (bid | bid_internal_bit) : bid;
}

template <typename T>
unsigned long long database_impl<T>::alloc_page_bid() {
  if (m_parent) return m_parent->alloc_page_bid();
  global_lock lock(global_mutex());
  header_image<T>& h = m_io.header();
  unsigned long long bid = h.bid_next_p();
  // With 40 stored, the caller gets 40 and 41 is kept.
  h.set_bid_next_p(bid + 1);
  return bid;
}

template <typename T>
unsigned int database_impl<T>::alloc_nid(unsigned int type) {
  check_nid_type(type);
  if (m_parent) return m_parent->alloc_nid(type);
  global_lock lock(global_mutex());
  header_image<T>& h = m_io.header();
  // With 5 stored for this type, index 6 is used and 6 is stored.
  unsigned int index = h.nid_counter(type) + 1;
  h.set_nid_counter(type, index);
  return make_nid_value(type, index);
}

template <typename T>
unsigned int database_impl<T>::make_nid(unsigned int type, unsigned int index) {
  check_nid_type(type);
  if (m_parent) return m_parent->make_nid(type, index);
  global_lock lock(global_mutex());
  header_image<T>& h = m_io.header();
  h.set_nid_counter(type, h.nid_counter(type) + 1);
  // The index in the id is the caller's own, not one drawn from the counter.
  return make_nid_value(type, index);
}

#define PSTLIB_INSTANTIATE(T)                                         \
  template unsigned long long database_impl<T>::alloc_bid(bool);      \
  template unsigned long long database_impl<T>::alloc_page_bid();     \
  template unsigned int database_impl<T>::alloc_nid(unsigned int);    \
  template unsigned int database_impl<T>::make_nid(unsigned int, unsigned int);

PSTLIB_INSTANTIATE(unsigned int)
PSTLIB_INSTANTIATE(unsigned long long)
#undef PSTLIB_INSTANTIATE

}  // namespace pstlib
