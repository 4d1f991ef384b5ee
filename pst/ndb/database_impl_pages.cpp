// The B-tree page writers and the new roots made when a root splits.

#include <boost/make_shared.hpp>

#include "pst/ndb/btree_page.h"
#include "pst/ndb/btree_page_format.h"
#include "pst/ndb/capacities.h"
#include "pst/ndb/database_impl.h"

namespace pstlib {

namespace {

// Clears the dirty flag first: the page is on disk once the write returns.
template <typename T, typename Page>
void write_btree_page(disk_io<T>& io, Page& page, page_type type) {
  // Starts as a full page of zeros, so bytes that the formatter does not set have a fixed value on
  // disk.
  std::vector<unsigned char> image(page_size, 0);
  format_btpage<T>(page, image);
  page.set_dirty(false);
  io.write_page(page.get_bref(), type, image, true);
}

template <typename K, typename V>
boost::shared_ptr<bt_nonleaf_page<K, V>> new_root(const shared_db_ptr& db,
                                                  const std::vector<boost::shared_ptr<bt_page<K, V>>>& children,
                                                  std::size_t max_entries) {
  std::vector<bt_nonleaf_entry<K>> entries;
  // Each child is listed under its first key, so a child must hold at least one entry and the
  // children must come in key order.
  for (const auto& child : children) entries.push_back(bt_nonleaf_entry<K>{child->get_key(0), child->get_bref()});
  // Children are taken to be at one level, so the last one speaks for all. Two leaves at level 0
  // with first keys 10 and 50 give a root at level 1 with entries 10 and 50. Without children the
  // level is 1, because 0 would mark a leaf.
  unsigned short level = children.empty() ? 1 : static_cast<unsigned short>(children.back()->get_level() + 1);
  // Entry i describes child i, so the two vectors must keep the same length and order.
  return boost::make_shared<bt_nonleaf_page<K, V>>(db, level, entries, children, max_entries);
}

}  // namespace

template <typename T>
void database_impl<T>::write_nbt_leaf_page(const boost::shared_ptr<nbt_leaf_page>& page) {
  // Leaf and nonleaf pages are written with the same type; on reading, the stored level tells them
  // apart.
  write_btree_page(m_io, *page, page_type_nbt);
}

template <typename T>
void database_impl<T>::write_nbt_nonleaf_page(const boost::shared_ptr<nbt_nonleaf_page>& page) {
  write_btree_page(m_io, *page, page_type_nbt);
}

template <typename T>
void database_impl<T>::write_bbt_leaf_page(const boost::shared_ptr<bbt_leaf_page>& page) {
  // The type has to match the tree, since read_bbt_page refuses a page marked with another one.
  write_btree_page(m_io, *page, page_type_bbt);
}

template <typename T>
void database_impl<T>::write_bbt_nonleaf_page(const boost::shared_ptr<bbt_nonleaf_page>& page) {
  write_btree_page(m_io, *page, page_type_bbt);
}

template <typename T>
boost::shared_ptr<nbt_nonleaf_page> database_impl<T>::create_nbt_nonleaf_page(
    const std::vector<boost::shared_ptr<nbt_page>>& children) {
  // The new root exists in memory only: nothing is written, and m_nbt_root is not changed here, so
  // the caller has to put it in place. How many entries fit depends on T.
  return new_root(shared_from_this(), children, ndb_capacities<T>::bt_nonleaf_max_entries);
}

template <typename T>
boost::shared_ptr<bbt_nonleaf_page> database_impl<T>::create_bbt_nonleaf_page(
    const std::vector<boost::shared_ptr<bbt_page>>& children) {
  // The key and value types come from the children, which lets both trees share new_root and the
  // same entry limit.
  return new_root(shared_from_this(), children, ndb_capacities<T>::bt_nonleaf_max_entries);
}

// The helpers in the unnamed namespace need no entry, as the members listed here instantiate them.
#define PSTLIB_INSTANTIATE(T)                                                                                  \
  template void database_impl<T>::write_nbt_leaf_page(const boost::shared_ptr<nbt_leaf_page>&);               \
  template void database_impl<T>::write_nbt_nonleaf_page(const boost::shared_ptr<nbt_nonleaf_page>&);         \
  template void database_impl<T>::write_bbt_leaf_page(const boost::shared_ptr<bbt_leaf_page>&);               \
  template void database_impl<T>::write_bbt_nonleaf_page(const boost::shared_ptr<bbt_nonleaf_page>&);         \
  template boost::shared_ptr<nbt_nonleaf_page> database_impl<T>::create_nbt_nonleaf_page(                     \
      const std::vector<boost::shared_ptr<nbt_page>>&);                                                        \
  template boost::shared_ptr<bbt_nonleaf_page> database_impl<T>::create_bbt_nonleaf_page(                     \
      const std::vector<boost::shared_ptr<bbt_page>>&);

PSTLIB_INSTANTIATE(unsigned int)
PSTLIB_INSTANTIATE(unsigned long long)
#undef PSTLIB_INSTANTIATE

}  // namespace pstlib
