// The allocation map of a database and the map pages it reads and writes
// (layouts in disk_io.h and amap_page.h).

#include <boost/thread/lock_guard.hpp>

#include "pst/ndb/allocation_map.h"
#include "pst/ndb/database_impl.h"

namespace pstlib {

namespace {
// Gives out the allocation map, built at first use and kept in a member, and carries map pages and
// the density list between page objects and m_io. Reading wraps what m_io returns in a new page
// object, and creating makes one without any read. Writing hands m_io the bytes together with the
// reference or id they go under.
typedef boost::lock_guard<boost::recursive_mutex> context_lock;
}

template <typename T>
boost::shared_ptr<allocation_map> database_impl<T>::get_allocation_map() {
  // Held over both the test and the construction, so that two threads cannot each build a map and
  // give out places from separate states. The mutex is recursive because
  // free_unwritten_unreferenced calls in with it already held.
  context_lock lock(m_context_mutex);
  if (!m_allocation_map) {
    header_image<T>* in_memory = &m_io.header();
    // The callback keeps a plain pointer to the header inside m_io, so it must not be called once
    // this database is gone. Commit assigns to that same header object, which keeps the pointer
    // good across commits.
    m_allocation_map.reset(new allocation_map(shared_from_this(),
                                              [in_memory](const root_values& roots) { in_memory->set_roots(roots); }));
  }
  return m_allocation_map;
}

template <typename T>
boost::shared_ptr<amap_page> database_impl<T>::read_amap_page(const BREF& ref) {
  return boost::shared_ptr<amap_page>(new amap_page(shared_from_this(), ref, m_io.read_amap_bitmap(ref)));
}

template <typename T>
boost::shared_ptr<amap_page> database_impl<T>::create_amap_page(const BREF& ref) {
  return boost::shared_ptr<amap_page>(new amap_page(shared_from_this(), ref));
}

template <typename T>
boost::shared_ptr<dlist_page> database_impl<T>::read_dlist_page() {
  return boost::shared_ptr<dlist_page>(new dlist_page(shared_from_this(), m_io.read_dlist()));
}

template <typename T>
boost::shared_ptr<dlist_page> database_impl<T>::create_dlist_page() {
  return boost::shared_ptr<dlist_page>(new dlist_page(shared_from_this()));
}

template <typename T>
void database_impl<T>::write_dlist_page(const boost::shared_ptr<dlist_page>& page) {
  // The list is written under a fresh page id each time, whereas the map pages below go out under
  // the reference they already carry.
  m_io.write_dlist(page->to_contents(), alloc_page_bid());
}

template <typename T>
void database_impl<T>::write_amap_page(const boost::shared_ptr<amap_page>& page) {
  m_io.write_map_page(page->get_bref(), page_type_amap, page->get_bitmap().data());
}

template <typename T>
void database_impl<T>::write_pmap_page(const boost::shared_ptr<pmap_page>& page) {
  // The page supplies only its reference; the bytes come from the table of its class, as for the
  // fmap and fpmap pages.
  m_io.write_map_page(page->get_bref(), page_type_pmap, pmap_page::table());
}

template <typename T>
void database_impl<T>::write_fmap_page(const boost::shared_ptr<fmap_page>& page) {
  m_io.write_map_page(page->get_bref(), page_type_fmap, fmap_page::table());
}

template <typename T>
void database_impl<T>::write_fpmap_page(const boost::shared_ptr<fpmap_page>& page) {
  m_io.write_map_page(page->get_bref(), page_type_fpmap, fpmap_page::table());
}

// The bodies are in this source file, so a member added here needs its line in this list or other
// files fail to link.
#define PSTLIB_INSTANTIATE(T)                                                                   \
  template boost::shared_ptr<allocation_map> database_impl<T>::get_allocation_map();           \
  template boost::shared_ptr<amap_page> database_impl<T>::read_amap_page(const BREF&);         \
  template boost::shared_ptr<amap_page> database_impl<T>::create_amap_page(const BREF&);       \
  template boost::shared_ptr<dlist_page> database_impl<T>::read_dlist_page();                  \
  template boost::shared_ptr<dlist_page> database_impl<T>::create_dlist_page();                \
  template void database_impl<T>::write_dlist_page(const boost::shared_ptr<dlist_page>&);      \
  template void database_impl<T>::write_amap_page(const boost::shared_ptr<amap_page>&);        \
  template void database_impl<T>::write_pmap_page(const boost::shared_ptr<pmap_page>&);        \
  template void database_impl<T>::write_fmap_page(const boost::shared_ptr<fmap_page>&);        \
  template void database_impl<T>::write_fpmap_page(const boost::shared_ptr<fpmap_page>&);

PSTLIB_INSTANTIATE(unsigned int)
PSTLIB_INSTANTIATE(unsigned long long)
#undef PSTLIB_INSTANTIATE

}  // namespace pstlib
