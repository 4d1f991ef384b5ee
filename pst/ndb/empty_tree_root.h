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

// Removes key from the tree under root and puts the result in root's place;
// an emptied tree gets a new empty leaf, which takes over the places of the
// pages that left, so that the commit frees them.
template <typename K, typename V>
void remove_from_tree(boost::shared_ptr<bt_page<K, V>>& root, const K& key, const boost::shared_ptr<db_context>& db,
                      std::size_t leaf_max_entries) {
  boost::shared_ptr<bt_page<K, V>> result = root->remove(key);
  if (result) {
    root = result;
    return;
  }
  const std::vector<unsigned long long> places = root->take_places_leaving();
  root = make_empty_tree_root<K, V>(db, leaf_max_entries);
  root->add_left_places(places);
}

}  // namespace pstlib
