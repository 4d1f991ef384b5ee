#pragma once

// The root a B-tree keeps when its last entry is removed: a new empty leaf,
// dirty, so that the tree is written as empty instead of being read again
// from the header's last root.

#include <cstddef>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "pst/ndb/btree_page.h"

namespace pstlib {

template <typename K, typename V>
boost::shared_ptr<bt_page<K, V>> make_empty_tree_root(const boost::shared_ptr<db_context>& db, std::size_t max_entries) {
  boost::shared_ptr<bt_leaf_page<K, V>> leaf(
      new bt_leaf_page<K, V>(db, BREF{0, 0}, std::vector<typename bt_leaf_page<K, V>::entry_type>(), max_entries));
  leaf->touch();
  return leaf;
}

}  // namespace pstlib
