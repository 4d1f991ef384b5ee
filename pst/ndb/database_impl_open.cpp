// Construction from a file, the header, raw file access and the locks.

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include "pst/ndb/database_impl.h"
#include "pst/ndb/exceptions.h"

namespace pstlib {

// A database begins either from a path or as a child of another context, and in both cases its own
// count starts at 1, which the destructor gives back. Opening by path leaves the roots empty until
// they are first asked for, while a child receives them ready made. Header and raw file calls go
// straight to m_io without taking the context mutex. open_database picks the integer type by
// trying the narrower one first.
template <typename T>
database_impl<T>::database_impl(const std::string& path) : m_io(path), m_context_count(1) {}

// The child uses its parent's m_io and holds a shared pointer to the parent, which keeps the
// parent alive as long as the child. Working and saved roots start as the same pages; the working
// ones are replaced or changed as the child is edited.
template <typename T>
database_impl<T>::database_impl(const boost::shared_ptr<database_impl>& parent, const boost::shared_ptr<nbt_page>& nbt_root,
                                const boost::shared_ptr<bbt_page>& bbt_root, const boost::shared_ptr<allocation_map>& map)
    : m_io(parent->m_io),
      m_bbt_root(bbt_root),
      m_nbt_root(nbt_root),
      m_allocation_map(map),
      m_parent(parent),
      m_saved_nbt_root(nbt_root),
      m_saved_bbt_root(bbt_root),
      m_context_count(1) {}

template <typename T>
database_impl<T>::~database_impl() {
  // Done in the body, while m_parent is still set, because the release also has to lower the count
  // of each ancestor.
  release_context_ref();
}

template <typename T>
unsigned short database_impl<T>::get_version() const {
  return m_io.header().version();
}

template <typename T>
void database_impl<T>::get_root_info(root_values& roots) {
  // Copies the values out, so later changes to the caller's struct do not reach the header unless
  // set_root_info is called.
  roots = m_io.header().roots();
}

template <typename T>
void database_impl<T>::set_root_info(const root_values& roots) {
  m_io.set_root_info(roots);
}

template <typename T>
void database_impl<T>::write_header(header_image<T>& image) {
  // The image is passed on by non-const reference, so a caller should not count on it being
  // unchanged afterwards.
  m_io.write_header(image);
}

template <typename T>
std::size_t database_impl<T>::read_raw(std::vector<unsigned char>& buffer, unsigned long long offset) {
  return m_io.read(buffer, offset);
}

template <typename T>
std::size_t database_impl<T>::write_raw(const std::vector<unsigned char>& buffer, unsigned long long offset) {
  return m_io.write(buffer, offset);
}

template <typename T>
std::vector<unsigned char> database_impl<T>::read_raw_page(const BREF& ref) {
  return m_io.read_raw_page(ref);
}

template <typename T>
void database_impl<T>::write_raw_page(const BREF& ref, const std::vector<unsigned char>& page) {
  m_io.write_raw_page(ref, page);
}

template <typename T>
std::vector<unsigned char> database_impl<T>::read_raw_block(const BBTLEAFENTRY_INFO& entry) {
  return m_io.read_raw_block(entry);
}

template <typename T>
unsigned long long database_impl<T>::disk_block_size(unsigned long long cb) const {
  // Depends only on T and cb, not on the open file or any state of this object.
  return disk_io<T>::disk_block_size(cb);
}

// Nothing in the system calls these; they hold the context mutex so that a
// caller can make several operations on this database atomic.
template <typename T>
void database_impl<T>::lock() {
  // The mutex is recursive, so the thread that holds it can still call methods that lock it again.
  // It does not hold back id allocation in other threads, which uses the global mutex.
  m_context_mutex.lock();
}

template <typename T>
void database_impl<T>::unlock() {
  // Must come from the thread that locked, once for each lock() call; until the last one, other
  // threads stay blocked.
  m_context_mutex.unlock();
}

// Constructors and destructor are listed as well, since create_context and other files need them
// at link time.
#define PSTLIB_INSTANTIATE(T)                                                                              \
  template database_impl<T>::database_impl(const std::string&);                                            \
  template database_impl<T>::database_impl(const boost::shared_ptr<database_impl<T>>&,                     \
                                           const boost::shared_ptr<nbt_page>&,                             \
                                           const boost::shared_ptr<bbt_page>&,                             \
                                           const boost::shared_ptr<allocation_map>&);                      \
  template database_impl<T>::~database_impl();                                                             \
  template unsigned short database_impl<T>::get_version() const;                                           \
  template void database_impl<T>::get_root_info(root_values&);                                             \
  template void database_impl<T>::set_root_info(const root_values&);                                       \
  template void database_impl<T>::write_header(header_image<T>&);                                          \
  template std::size_t database_impl<T>::read_raw(std::vector<unsigned char>&, unsigned long long);        \
  template std::size_t database_impl<T>::write_raw(const std::vector<unsigned char>&, unsigned long long); \
  template std::vector<unsigned char> database_impl<T>::read_raw_page(const BREF&);                        \
  template void database_impl<T>::write_raw_page(const BREF&, const std::vector<unsigned char>&);          \
  template std::vector<unsigned char> database_impl<T>::read_raw_block(const BBTLEAFENTRY_INFO&);          \
  template unsigned long long database_impl<T>::disk_block_size(unsigned long long) const;                 \
  template void database_impl<T>::lock();                                                                  \
  template void database_impl<T>::unlock();

PSTLIB_INSTANTIATE(unsigned int)
PSTLIB_INSTANTIATE(unsigned long long)
#undef PSTLIB_INSTANTIATE

shared_db_ptr open_database(const std::string& path) {
  // make_shared matters here: shared_from_this, used by lookups and page builders, needs an object
  // owned by a shared pointer.
  try {
    return boost::make_shared<database_impl<unsigned int>>(path);
  } catch (const invalid_format&) {
    // Only invalid_format leads to the second try; any other error, such as a failed open, goes to
    // the caller. If this constructor throws invalid_format too, that also leaves the function, as
    // a handler does not catch its own exceptions.
    return boost::make_shared<database_impl<unsigned long long>>(path);
  }
}

}  // namespace pstlib
