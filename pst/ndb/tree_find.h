#pragma once

// A lookup that reports a missing key by a null result instead of an
// exception: saving a node looks up every new block and node id before it
// inserts them, and those are nearly always absent.

#include "pst/ndb/btree_node.h"

namespace pstlib {

// The value under key, or null. Loads child nodes on the way, as lookup does.
template <typename K, typename V>
const V* find_in_tree(const btree_node<K, V>& root, const K& key) {
  const btree_node<K, V>* at = &root;
  for (;;) {
    const int pos = at->binary_search(key);
    if (pos < 0) return nullptr;
    const unsigned int i = static_cast<unsigned int>(pos);
    if (const btree_node_leaf<K, V>* leaf = dynamic_cast<const btree_node_leaf<K, V>*>(at))
      return leaf->get_key(i) == key ? &leaf->get_value(i) : nullptr;
    at = dynamic_cast<const btree_node_nonleaf<K, V>&>(*at).get_child(i);
  }
}

}  // namespace pstlib
