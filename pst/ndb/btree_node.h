#pragma once

// The sorted-node interface shared by the NBT and BBT pages, the subnode
// blocks and the heap B-trees: a tree of nonleaf nodes over leaves, keys
// ascending, each nonleaf entry keyed by the smallest key of its child.
// Lookup, binary search and iteration are written once here on top of
// get_key, num_values, get_child and get_value.

#include <cstddef>
#include <utility>
#include <vector>

#include "pst/ndb/exceptions.h"

namespace pstlib {

template <typename K, typename V>
class btree_node;
template <typename K, typename V>
class btree_node_leaf;
template <typename K, typename V>
class btree_node_nonleaf;

// An iteration position. The nodes it points at must outlive it; a node's
// iterator owner keeps the tree's root alive for that reason.
template <typename K, typename V>
struct btree_node_iter {
  const btree_node_leaf<K, V>* leaf = nullptr;  // null after stepping before the first entry
  int pos = 0;                                  // position inside leaf
  // (nonleaf, child position) from the root down to the leaf's parent.
  std::vector<std::pair<const btree_node_nonleaf<K, V>*, int>> path;

  // at_end false: the first entry; true: one past the last entry.
  void init(const btree_node<K, V>& root, bool at_end) {
    path.clear();
    leaf = nullptr;
    pos = 0;
    if (at_end) {
      root.last(*this);
      ++pos;
    } else {
      root.first(*this);
    }
  }

  // Position only: the path is not compared.
  bool operator==(const btree_node_iter& other) const { return leaf == other.leaf && pos == other.pos; }
  bool operator!=(const btree_node_iter& other) const { return !(*this == other); }
};

template <typename K, typename V>
class btree_node {
 public:
  virtual ~btree_node() {}

  // The value under key; key_not_found<K> when there is none.
  virtual const V& lookup(const K& key) const = 0;
  // REQUIRES: pos < num_values().
  virtual const K& get_key(unsigned int pos) const = 0;
  virtual unsigned int num_values() const = 0;
  virtual void first(btree_node_iter<K, V>& iter) const = 0;
  virtual void last(btree_node_iter<K, V>& iter) const = 0;
  virtual void next(btree_node_iter<K, V>& iter) const = 0;
  virtual void prev(btree_node_iter<K, V>& iter) const = 0;

  // The position of the last entry whose key is <= key; -1 when every key is
  // greater or the node is empty.
  int binary_search(const K& key) const {
    unsigned int hi = num_values();
    unsigned int lo = 0;
    unsigned int mid = hi / 2;
    while (mid < hi) {
      const K& at = get_key(mid);
      if (at < key) {
        lo = mid + 1;
      } else if (at == key) {
        return static_cast<int>(mid);
      } else {
        hi = mid;
      }
      mid = (lo + hi) / 2;
    }
    return static_cast<int>(mid) - 1;
  }
};

template <typename K, typename V>
class btree_node_nonleaf : public virtual btree_node<K, V> {
 public:
  // Loaded on first use. REQUIRES: pos < num_values().
  virtual btree_node<K, V>* get_child(unsigned int pos) = 0;
  virtual const btree_node<K, V>* get_child(unsigned int pos) const = 0;

  const V& lookup(const K& key) const override {
    const int i = this->binary_search(key);
    if (i < 0) throw key_not_found<K>(key);
    return get_child(static_cast<unsigned int>(i))->lookup(key);
  }

  void first(btree_node_iter<K, V>& iter) const override {
    iter.path.push_back(std::make_pair(this, 0));
    get_child(0)->first(iter);
  }

  void last(btree_node_iter<K, V>& iter) const override {
    const int p = static_cast<int>(this->num_values()) - 1;
    iter.path.push_back(std::make_pair(this, p));
    get_child(static_cast<unsigned int>(p))->last(iter);
  }

  // This node's element is the last of the path.
  void next(btree_node_iter<K, V>& iter) const override {
    int& p = iter.path.back().second;
    ++p;
    if (p != static_cast<int>(this->num_values())) {
      get_child(static_cast<unsigned int>(p))->first(iter);
    } else if (iter.path.size() >= 2) {
      iter.path.pop_back();
      iter.path.back().first->next(iter);
    }
  }

  void prev(btree_node_iter<K, V>& iter) const override {
    int& p = iter.path.back().second;
    if (p != 0) {
      --p;
      get_child(static_cast<unsigned int>(p))->last(iter);
    } else if (iter.path.size() >= 2) {
      iter.path.pop_back();
      iter.path.back().first->prev(iter);
    }
  }
};

template <typename K, typename V>
class btree_node_leaf : public virtual btree_node<K, V> {
 public:
  // REQUIRES: pos < num_values().
  virtual const V& get_value(unsigned int pos) const = 0;

  const V& lookup(const K& key) const override {
    const int i = this->binary_search(key);
    if (i < 0 || !(this->get_key(static_cast<unsigned int>(i)) == key)) throw key_not_found<K>(key);
    return get_value(static_cast<unsigned int>(i));
  }

  void first(btree_node_iter<K, V>& iter) const override {
    iter.leaf = this;
    iter.pos = 0;
  }

  void last(btree_node_iter<K, V>& iter) const override {
    iter.leaf = this;
    iter.pos = static_cast<int>(this->num_values()) - 1;
  }

  void next(btree_node_iter<K, V>& iter) const override {
    ++iter.pos;
    if (iter.pos != static_cast<int>(this->num_values())) return;
    for (std::size_t i = 0; i < iter.path.size(); ++i) {
      if (iter.path[i].second + 1 < static_cast<int>(iter.path[i].first->num_values())) {
        iter.leaf = nullptr;
        iter.path.back().first->next(iter);
        return;
      }
    }
  }

  void prev(btree_node_iter<K, V>& iter) const override {
    if (iter.pos != 0) {
      --iter.pos;
      return;
    }
    for (std::size_t i = 0; i < iter.path.size(); ++i) {
      iter.leaf = nullptr;
      if (iter.path[i].second != 0 && iter.path[i].first->num_values() >= 2) {
        iter.path.back().first->prev(iter);
        return;
      }
    }
  }
};

}  // namespace pstlib
