#pragma once

// A lookup that reports a missing key by a null result instead of an
// exception: saving a node looks up every new block and node id before it
// inserts them, and those are nearly always absent.

#include "pst/ndb/btree_node.h"

namespace pstlib {

// The value under key, or null. Loads child nodes on the way, as lookup does.
template <typename K, typename V>
const V* find_in_tree(const btree_node<K, V>& root, const K& key) {
  return root.find(key);
}

}  // namespace pstlib
