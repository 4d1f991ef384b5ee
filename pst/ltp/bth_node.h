#pragma once

// The B-tree on heap ([MS-PST] 2.3.2; header and record layout in
// bth_header.h, widths and limits in bth_traits.h): a sorted map of
// fixed-size keys to fixed-size values whose nodes are items of one heap.
//
// Growth is append-oriented: only the root is split (its last entry moves
// out), and a full child never receives a new key; the key goes into a new
// child right after it. That keeps the keys in order as long as each key that
// reaches a full node is larger than every key there, which holds for the row
// ids of tables; property contexts stay far below a full leaf.
//
// Every insert, modify and remove writes the changed items (and the
// BTHHEADER when needed) before it returns. A BTH is held by its root: the
// holder keeps whatever insert and remove return as the new root.

#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "pst/ltp/bth_header.h"
#include "pst/ltp/bth_traits.h"
#include "pst/ltp/heap.h"
#include "pst/ltp/table_layout.h"
#include "pst/ndb/btree_node.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/little_endian.h"

namespace pstlib {

template <typename K, typename V>
class bth_node : public virtual btree_node<K, V> {
 public:
  typedef boost::shared_ptr<bth_node> ptr;

  bth_node(const heap_ptr& heap, heap_id id, unsigned int level) : m_heap(heap), m_id(id), m_level(level) {}
  bth_node(const bth_node&) = delete;
  bth_node& operator=(const bth_node&) = delete;

  // The root of the tree after the insert (this node or a new root). A key
  // already present has its value replaced.
  virtual ptr insert(const K& key, const V& value) = 0;
  // Replaces the value of a present key. Leaf: std::invalid_argument
  // "invalid key" when absent; non-leaf: key_not_found<K> below every key.
  virtual void modify(const K& key, const V& value) = 0;
  // Removes a present key (errors as modify). Returns the root after the
  // removal: a node left empty leaves the tree, and an emptied tree is a new
  // empty leaf.
  virtual ptr remove(const K& key) = 0;
  // The value under key, or null when absent (lookup without an exception).
  virtual const V* find(const K& key) const = 0;
  // From now on an insert into this node, a leaf, changes it in memory only,
  // until write_deferred writes it whole: for a writer that adds many entries
  // at once, the leaf's item then grows once instead of moving every item
  // after it at each insert. Its own lookups see every entry; a modify,
  // remove or split writes it first. Nothing for a non-leaf node.
  virtual void defer_writes() {}
  // Writes what deferred inserts changed; the node stays deferring.
  virtual void write_deferred() {}

  heap_id get_id() const { return m_id; }
  unsigned int get_level() const { return m_level; }
  const heap_ptr& get_heap() const { return m_heap; }

  // The BTHHEADER this node belongs to: hidUserRoot, or for a table context
  // the hidRowIndex of the TCINFO that hidUserRoot names.
  heap_id get_header_id() const {
    const heap_id root = m_heap->get_root_id();
    if (m_heap->get_client_signature() != disk::table_signature) return root;
    std::vector<unsigned char> bytes(4);
    m_heap->read(bytes, root, disk::tcinfo_row_index_offset);
    return read_le<unsigned int>(bytes.data());
  }

 protected:
  disk::bth_header read_header() const { return disk::read_bth_header(*m_heap, get_header_id()); }
  void write_header(const disk::bth_header& header) { disk::write_bth_header(*m_heap, get_header_id(), header); }
  void point_header_at(heap_id root, unsigned int levels) {
    disk::bth_header header = read_header();
    header.root = root;
    header.index_levels = static_cast<unsigned char>(levels);
    write_header(header);
  }
  // After this node's item moved from old_id: a root's header names the new item.
  void follow_moved_item(heap_id old_id) {
    disk::bth_header header = read_header();
    if (header.root != old_id) return;
    header.root = m_id;
    write_header(header);
  }
  bool is_root() const { return read_header().root == m_id; }

  heap_ptr m_heap;       // the heap whose items hold the tree
  heap_id m_id;          // this node's item; 0 while it has none
  unsigned int m_level;  // 0 for a leaf
};

template <typename K, typename V>
class bth_leaf_node : public bth_node<K, V>,
                      public btree_node_leaf<K, V>,
                      public boost::enable_shared_from_this<bth_leaf_node<K, V>> {
 public:
  typedef typename bth_node<K, V>::ptr ptr;
  typedef std::vector<std::pair<K, V>> entry_vector;

  bth_leaf_node(const heap_ptr& heap, heap_id id, entry_vector entries)
      : bth_node<K, V>(heap, id, 0), m_entries(std::move(entries)) {}

  // HID 0 gives an empty leaf.
  static ptr read(const heap_ptr& heap, heap_id id) {
    entry_vector entries;
    if (id != 0) {
      const std::vector<unsigned char> bytes = heap->read(id);
      for (std::size_t at = 0; at + leaf_record_size <= bytes.size(); at += leaf_record_size)
        entries.push_back(std::make_pair(read_le<K>(&bytes[at]), traits::read_value(&bytes[at + traits::key_size])));
    }
    return boost::make_shared<bth_leaf_node>(heap, id, std::move(entries));
  }

  const K& get_key(unsigned int pos) const override { return m_entries[pos].first; }
  unsigned int num_values() const override { return static_cast<unsigned int>(m_entries.size()); }
  const V& get_value(unsigned int pos) const override { return m_entries[pos].second; }
  const V* find(const K& key) const override {
    const int i = this->binary_search(key);
    return (i >= 0 && m_entries[i].first == key) ? &m_entries[i].second : nullptr;
  }

  ptr insert(const K& key, const V& value) override {
    const boost::shared_ptr<bth_leaf_node> self = this->shared_from_this();
    const std::size_t count_before = m_entries.size();
    const int i = this->binary_search(key);
    std::size_t changed;  // the first record that differs from the item
    if (i >= 0 && m_entries[i].first == key) {
      m_entries[i].second = value;
      changed = i;
    } else {
      m_entries.insert(m_entries.begin() + (i + 1), std::make_pair(key, value));
      changed = i + 1;
    }
    if (count_before == 0) {
      this->m_id = this->m_heap->allocate(leaf_record_size);
      write_records_in_place();
      if (this->read_header().index_levels == 0) this->point_header_at(this->m_id, 0);
      return self;
    }
    if (m_entries.size() > traits::leaf_max) {
      // The split writes every record of both halves.
      m_deferred = false;
      m_unwritten = false;
      return split(self);
    }
    if (m_deferred) {
      m_unwritten = true;
      return self;
    }
    write_records(changed);
    return self;
  }

  void defer_writes() override { m_deferred = true; }
  void write_deferred() override {
    if (!m_unwritten) return;
    m_unwritten = false;
    write_records();
  }

  // Inserts a key that is not present and takes out the last entry, which
  // it returns; the item keeps its size. REQUIRES: key below the last key.
  std::pair<K, V> insert_moving_last(const K& key, const V& value) {
    const int i = this->binary_search(key);
    m_entries.insert(m_entries.begin() + (i + 1), std::make_pair(key, value));
    const std::pair<K, V> last = m_entries.back();
    m_entries.pop_back();
    write_records(i + 1);
    return last;
  }

  void modify(const K& key, const V& value) override {
    write_deferred();
    const int i = position_of(key);
    m_entries[i].second = value;
    std::vector<unsigned char> record(leaf_record_size);
    encode(record.data(), m_entries[i]);
    this->m_heap->write(record, this->m_id, static_cast<std::size_t>(i) * leaf_record_size);
  }

  ptr remove(const K& key) override {
    write_deferred();
    const boost::shared_ptr<bth_leaf_node> self = this->shared_from_this();
    const int i = position_of(key);
    m_entries.erase(m_entries.begin() + i);
    if (this->m_heap->re_allocate(this->m_id, m_entries.size() * leaf_record_size) == 0) {
      if (this->read_header().index_levels == 0) this->point_header_at(0, 0);
    } else {
      write_records_in_place(i);
    }
    return self;
  }

 private:
  typedef bth_traits<K, V> traits;
  static const std::size_t leaf_record_size = traits::key_size + traits::value_size;

  static void encode(unsigned char* out, const std::pair<K, V>& entry) {
    write_le<K>(out, entry.first);
    traits::write_value(out + traits::key_size, entry.second);
  }

  int position_of(const K& key) const {
    const int i = this->binary_search(key);
    if (i < 0 || !(m_entries[i].first == key)) throw std::invalid_argument("invalid key");
    return i;
  }

  // Writes the records from position `first` on; those before it are in the item already.
  void write_records_in_place(std::size_t first = 0) {
    if (first >= m_entries.size()) return;
    std::vector<unsigned char> bytes((m_entries.size() - first) * leaf_record_size);
    for (std::size_t k = first; k < m_entries.size(); ++k) encode(&bytes[(k - first) * leaf_record_size], m_entries[k]);
    this->m_heap->write(bytes, this->m_id, first * leaf_record_size);
  }

  // Resizes the item to the records and writes them from `first` on (all of
  // them when the item moved).
  void write_records(std::size_t first = 0) {
    const heap_id old_id = this->m_id;
    this->m_id = this->m_heap->re_allocate(old_id, m_entries.size() * leaf_record_size);
    write_records_in_place(this->m_id == old_id ? first : 0);
    if (this->m_id != old_id) this->follow_moved_item(old_id);
  }

  ptr split(const boost::shared_ptr<bth_leaf_node>& self);

  entry_vector m_entries;  // ascending by key
  bool m_deferred = false;   // inserts wait for write_deferred
  bool m_unwritten = false;  // the item lags m_entries
};

template <typename K, typename V>
class bth_nonleaf_node : public bth_node<K, V>,
                         public btree_node_nonleaf<K, V>,
                         public boost::enable_shared_from_this<bth_nonleaf_node<K, V>> {
 public:
  typedef typename bth_node<K, V>::ptr ptr;
  typedef std::vector<std::pair<K, heap_id>> entry_vector;

  bth_nonleaf_node(const heap_ptr& heap, heap_id id, unsigned int level, entry_vector entries,
                   std::vector<ptr> children)
      : bth_node<K, V>(heap, id, level), m_entries(std::move(entries)), m_children(std::move(children)) {
    m_children.resize(m_entries.size());
  }

  static ptr read(const heap_ptr& heap, heap_id id, unsigned int level) {
    entry_vector entries;
    if (id != 0) {
      const std::vector<unsigned char> bytes = heap->read(id);
      for (std::size_t at = 0; at + nonleaf_record_size <= bytes.size(); at += nonleaf_record_size)
        entries.push_back(
            std::make_pair(read_le<K>(&bytes[at]), read_le<unsigned int>(&bytes[at + traits::key_size])));
    }
    return boost::make_shared<bth_nonleaf_node>(heap, id, level, std::move(entries), std::vector<ptr>());
  }

  const K& get_key(unsigned int pos) const override { return m_entries[pos].first; }
  unsigned int num_values() const override { return static_cast<unsigned int>(m_entries.size()); }
  btree_node<K, V>* get_child(unsigned int pos) override { return child_at(pos).get(); }
  const btree_node<K, V>* get_child(unsigned int pos) const override { return child_at(pos).get(); }
  const V* find(const K& key) const override {
    const int i = this->binary_search(key);
    return i < 0 ? nullptr : child_at(i)->find(key);
  }

  ptr insert(const K& key, const V& value) override {
    const boost::shared_ptr<bth_nonleaf_node> self = this->shared_from_this();
    if (m_entries.empty()) {
      ptr child = make_empty_child()->insert(key, value);
      this->m_id = this->m_heap->allocate(nonleaf_record_size);
      m_entries.assign(1, std::make_pair(key, child->get_id()));
      m_children.assign(1, child);
      write_records();
      return self;
    }
    int i = this->binary_search(key);
    if (i < 0) i = 0;
    ptr child = child_at(i);
    if (child->num_values() >= bth_child_full && !child->find(key)) {
      // A key inside a full leaf's range goes into the leaf, whose last entry
      // moves on into the new leaf instead, so that the keys stay in order.
      std::pair<K, V> moved(key, value);
      if (this->m_level == 1 && key < child->get_key(child->num_values() - 1)) {
        moved = static_cast<bth_leaf_node<K, V>&>(*child).insert_moving_last(key, value);
        m_entries[i] = std::make_pair(child->get_key(0), child->get_id());
        // The next leaf, when it has room, takes the moved entry: its keys are all larger.
        if (static_cast<std::size_t>(i) + 1 < m_entries.size() && child_at(i + 1)->num_values() < bth_child_full) {
          ptr next = child_at(i + 1)->insert(moved.first, moved.second);
          m_entries[i + 1] = std::make_pair(next->get_key(0), next->get_id());
          m_children[i + 1] = next;
          write_records();
          return self;
        }
      }
      ptr sibling = make_empty_child()->insert(moved.first, moved.second);
      m_entries.insert(m_entries.begin() + (i + 1), std::make_pair(sibling->get_key(0), sibling->get_id()));
      m_children.insert(m_children.begin() + (i + 1), sibling);
      if (m_entries.size() > traits::nonleaf_max) return split(self, i + 1, key, value);
    } else {
      child = child->insert(key, value);
      const std::pair<K, heap_id> entry(child->get_key(0), child->get_id());
      m_children[i] = child;
      if (entry == m_entries[i]) return self;  // the item already says so
      m_entries[i] = entry;
    }
    write_records();
    return self;
  }

  void modify(const K& key, const V& value) override {
    const int i = this->binary_search(key);
    if (i < 0) throw key_not_found<K>(key);
    child_at(i)->modify(key, value);
  }

  ptr remove(const K& key) override {
    const boost::shared_ptr<bth_nonleaf_node> self = this->shared_from_this();
    const int i = this->binary_search(key);
    if (i < 0) throw key_not_found<K>(key);
    ptr child = child_at(i);
    child->remove(key);
    if (child->num_values() != 0) {
      // An index record carries the first key of its child ([MS-PST] 2.3.2.2):
      // removing that key gives the record the child's new first key.
      const std::pair<K, heap_id> entry(child->get_key(0), child->get_id());
      if (entry == m_entries[i]) return self;
      m_entries[i] = entry;
      write_records();
      return self;
    }
    // A child left empty leaves the tree, so its stale item can never be
    // read back as holding the removed key.
    m_entries.erase(m_entries.begin() + i);
    m_children.erase(m_children.begin() + i);
    if (!m_entries.empty()) {
      write_records();
      return self;
    }
    if (!this->is_root()) return self;
    this->point_header_at(0, 0);
    return bth_leaf_node<K, V>::read(this->m_heap, 0);
  }

 private:
  typedef bth_traits<K, V> traits;
  static const std::size_t nonleaf_record_size = traits::key_size + disk::bth_child_hid_size;

  const ptr& child_at(unsigned int pos) const {
    ptr& slot = m_children[pos];
    if (!slot) {
      slot = this->m_level == 1 ? bth_leaf_node<K, V>::read(this->m_heap, m_entries[pos].second)
                                : bth_nonleaf_node::read(this->m_heap, m_entries[pos].second, this->m_level - 1);
    }
    return slot;
  }

  ptr make_empty_child() const {
    if (this->m_level == 1) return boost::make_shared<bth_leaf_node<K, V>>(this->m_heap, 0, typename bth_leaf_node<K, V>::entry_vector());
    return boost::make_shared<bth_nonleaf_node>(this->m_heap, 0, this->m_level - 1, entry_vector(), std::vector<ptr>());
  }

  void write_records() {
    std::vector<unsigned char> bytes(m_entries.size() * nonleaf_record_size);
    for (std::size_t k = 0; k < m_entries.size(); ++k) {
      write_le<K>(&bytes[k * nonleaf_record_size], m_entries[k].first);
      write_le<unsigned int>(&bytes[k * nonleaf_record_size + traits::key_size], m_entries[k].second);
    }
    const heap_id old_id = this->m_id;
    this->m_id = this->m_heap->re_allocate(old_id, bytes.size());
    this->m_heap->write(bytes, this->m_id, 0);
    if (this->m_id != old_id) this->follow_moved_item(old_id);
  }

  // This root has one entry too many: the entry just added at `added` leaves
  // it again (its child stays allocated, unreferenced), a new root one level
  // up takes this node as its only child, and the key goes in again there.
  ptr split(const boost::shared_ptr<bth_nonleaf_node>& self, int added, const K& key, const V& value) {
    m_entries.erase(m_entries.begin() + added);
    m_children.erase(m_children.begin() + added);
    write_records();
    const heap_id root_id = this->m_heap->allocate(nonleaf_record_size);
    this->point_header_at(root_id, this->m_level + 1);
    ptr root = boost::make_shared<bth_nonleaf_node>(this->m_heap, root_id, this->m_level + 1,
                                                    entry_vector(1, std::make_pair(m_entries[0].first, this->m_id)),
                                                    std::vector<ptr>(1, self));
    return root->insert(key, value);
  }

  entry_vector m_entries;                // {smallest key of the child, child HID}, ascending
  mutable std::vector<ptr> m_children;   // as long as m_entries; null until first needed
};

// The root leaf has one entry too many: a new level-1 root takes it as its
// only child, the last entry moves out of it and goes in again there, into a
// new leaf after it.
template <typename K, typename V>
typename bth_leaf_node<K, V>::ptr bth_leaf_node<K, V>::split(const boost::shared_ptr<bth_leaf_node>& self) {
  const std::pair<K, V> moved = m_entries.back();
  m_entries.pop_back();
  write_records();
  const std::size_t root_record = traits::key_size + disk::bth_child_hid_size;
  const heap_id root_id = this->m_heap->allocate(root_record);
  this->point_header_at(root_id, 1);
  ptr root = boost::make_shared<bth_nonleaf_node<K, V>>(
      this->m_heap, root_id, 1,
      typename bth_nonleaf_node<K, V>::entry_vector(1, std::make_pair(m_entries[0].first, this->m_id)),
      std::vector<ptr>(1, self));
  return root->insert(moved.first, moved.second);
}

// Opens the BTH whose BTHHEADER is the item header_id and returns its root.
template <typename K, typename V>
boost::shared_ptr<bth_node<K, V>> open_bth(const heap_ptr& heap, heap_id header_id) {
  const disk::bth_header header = disk::read_bth_header(*heap, header_id);
  if (header.type != disk::bth_signature)
    throw sig_mismatch("bth_signature expected", 0, header_id, header.type, disk::bth_signature);
  if (header.key_size != bth_traits<K, V>::key_size) throw std::logic_error("invalid key size");
  if (header.entry_size != bth_traits<K, V>::value_size) throw std::logic_error("invalid entry size");
  if (header.index_levels > 0) return bth_nonleaf_node<K, V>::read(heap, header.root, header.index_levels);
  return bth_leaf_node<K, V>::read(heap, header.root);
}

typedef bth_node<unsigned short, disk::prop_entry> pc_bth_node;
typedef bth_node<unsigned int, unsigned short> ansi_row_index_node;
typedef bth_node<unsigned int, unsigned int> unicode_row_index_node;

}  // namespace pstlib
