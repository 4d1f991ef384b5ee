#pragma once

// The pages of the node B-tree (NBT, keyed by nid) and the block B-tree (BBT,
// keyed by bid) in memory, for both file formats. Changes are copy-on-write:
// insert, modify and remove first take a reference to the page itself; with
// the use count at 3 or more (the page's owner, the operation's own reference
// and someone else) the page is cloned and the clone changed, otherwise the
// page is touched and changed in place. The caller puts the returned page in
// place of the one it called, and a returned sibling right after it.
//
// Counting references: a page is owned by its parent's child slot or by the
// database's root member. Calling an operation through a second shared
// pointer to the same page (a local copy) makes it look shared and clones it.

#include <cstddef>
#include <utility>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include "pst/ndb/btree_node.h"
#include "pst/ndb/entries.h"
#include "pst/ndb/ndb_fwd.h"
#include "pst/ndb/page.h"

namespace pstlib {

template <typename K, typename V>
class bt_page : public page, public virtual btree_node<K, V> {
 public:
  typedef boost::shared_ptr<bt_page> page_ptr;
  // (this page or its clone, the new sibling or null)
  typedef std::pair<page_ptr, page_ptr> insert_result;

  // Overwrites the value when the key is present (never splits then). A page
  // that overflows splits: an entry appended at the right edge of the tree
  // moves alone to the sibling, any other insert moves the upper half.
  // insert is insert_at on a root; rightmost says whether the page holds the
  // largest keys of its tree.
  virtual insert_result insert(const K& key, const V& value) = 0;
  virtual insert_result insert_at(const K& key, const V& value, bool rightmost) = 0;
  // key_not_found<K> when absent; the pages are then unchanged.
  virtual page_ptr modify(const K& key, const V& value) = 0;
  // Null when the page became empty; key_not_found<K> when absent. A child
  // left less than half full joins a neighbour when the two fit in one page.
  virtual page_ptr remove(const K& key) = 0;
  // This page (or its copy) with right's entries (and children) after its
  // own; right then leaves the tree. REQUIRES: right is the next page of
  // the same level, and both fit in one page.
  virtual page_ptr absorb(bt_page& right) = 0;
  // A dirty copy with a fresh page id and no place; a nonleaf copy shares the children.
  virtual page_ptr clone() const = 0;

  unsigned short get_level() const { return m_level; }
  std::size_t get_max_entries() const { return m_max_entries; }

  // Places on disk of pages that left the tree at or below this page since
  // it was last written (an emptied child, a page a copy replaced), which the
  // file's last header may still name: the commit frees them once a header
  // that no longer does is on disk. Only a dirty page holds any.
  void add_left_places(const std::vector<unsigned long long>& places) {
    m_left_places.insert(m_left_places.end(), places.begin(), places.end());
  }
  std::vector<unsigned long long> take_left_places() {
    std::vector<unsigned long long> places;
    places.swap(m_left_places);
    return places;
  }
  // What leaves the tree with this page: its own place, if it has one, and
  // the places it holds.
  std::vector<unsigned long long> take_places_leaving() {
    std::vector<unsigned long long> places = take_left_places();
    if (this->get_location() != 0) places.push_back(this->get_location());
    return places;
  }

 protected:
  bt_page(const boost::shared_ptr<db_context>& db, const BREF& ref, unsigned short level, std::size_t max_entries)
      : page(db, ref), m_level(level), m_max_entries(max_entries) {}

  // The copy-on-write step: a copy that takes this page's place in the tree
  // and the places that leave with this page.
  page_ptr copy_replacing_this() {
    page_ptr copy = clone();
    copy->add_left_places(take_places_leaving());
    return copy;
  }

 private:
  unsigned short m_level;     // 0 for leaves
  std::size_t m_max_entries;  // an insert past this splits the page
  std::vector<unsigned long long> m_left_places;
};

// A nonleaf entry: the smallest key of the child's subtree and where the child is.
template <typename K>
struct bt_nonleaf_entry {
  K key;
  BREF ref;
};

template <typename K, typename V>
class bt_nonleaf_page : public bt_page<K, V>,
                        public btree_node_nonleaf<K, V>,
                        public boost::enable_shared_from_this<bt_nonleaf_page<K, V>> {
 public:
  typedef typename bt_page<K, V>::page_ptr page_ptr;
  typedef typename bt_page<K, V>::insert_result insert_result;
  typedef bt_nonleaf_entry<K> entry_type;

  // From disk: clean, children loaded on demand.
  bt_nonleaf_page(const boost::shared_ptr<db_context>& db, const BREF& ref, unsigned short level,
                  const std::vector<entry_type>& entries, std::size_t max_entries);
  // New: BREF {0, 0}, touched. REQUIRES: children.size() == entries.size().
  bt_nonleaf_page(const boost::shared_ptr<db_context>& db, unsigned short level, const std::vector<entry_type>& entries,
                  const std::vector<page_ptr>& children, std::size_t max_entries);
  ~bt_nonleaf_page() override {}

  insert_result insert(const K& key, const V& value) override;
  insert_result insert_at(const K& key, const V& value, bool rightmost) override;
  page_ptr modify(const K& key, const V& value) override;
  page_ptr remove(const K& key) override;
  page_ptr absorb(bt_page<K, V>& right) override;
  page_ptr clone() const override;

  const entry_type& get_entry(unsigned int pos) const { return m_entries[pos]; }
  btree_node<K, V>* get_child(unsigned int pos) override;
  const btree_node<K, V>* get_child(unsigned int pos) const override;
  // The child as its owner holds it, loaded on demand (for the commit's page writer).
  const page_ptr& get_child_page(unsigned int pos) const;
  // Commit records the place it gave a new child.
  void set_child_location(unsigned int pos, unsigned long long ib);

  const K& get_key(unsigned int pos) const override { return m_entries[pos].key; }
  unsigned int num_values() const override { return static_cast<unsigned int>(m_entries.size()); }

 private:
  void set_child(unsigned int pos, const page_ptr& child);
  unsigned int make_room_for(unsigned int d, const K& key, bool rightmost);
  void merge_if_underfull(unsigned int pos);

  std::vector<entry_type> m_entries;
  mutable std::vector<page_ptr> m_children;  // as long as m_entries; null until loaded
};

template <typename K, typename V>
class bt_leaf_page : public bt_page<K, V>,
                     public btree_node_leaf<K, V>,
                     public boost::enable_shared_from_this<bt_leaf_page<K, V>> {
 public:
  typedef typename bt_page<K, V>::page_ptr page_ptr;
  typedef typename bt_page<K, V>::insert_result insert_result;
  typedef std::pair<K, V> entry_type;

  // Clean, at ref. New pages pass BREF {0, 0} and touch the page.
  bt_leaf_page(const boost::shared_ptr<db_context>& db, const BREF& ref, const std::vector<entry_type>& entries,
               std::size_t max_entries);
  ~bt_leaf_page() override {}

  insert_result insert(const K& key, const V& value) override;
  insert_result insert_at(const K& key, const V& value, bool rightmost) override;
  page_ptr modify(const K& key, const V& value) override;
  page_ptr remove(const K& key) override;
  page_ptr absorb(bt_page<K, V>& right) override;
  page_ptr clone() const override;

  const V& get_value(unsigned int pos) const override { return m_entries[pos].second; }
  const K& get_key(unsigned int pos) const override { return m_entries[pos].first; }
  unsigned int num_values() const override { return static_cast<unsigned int>(m_entries.size()); }

 private:
  std::vector<entry_type> m_entries;  // ascending, keys unique
};

}  // namespace pstlib
