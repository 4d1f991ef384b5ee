#pragma once

// A node as the layers above the node database see it: a top-level node of
// the NBT or a subnode of another node, with its data tree (data_block) and
// its subnode tree (subnode_block), both loaded on first use. Changes replace
// the block pointers the node holds (copy-on-write); nothing reaches the
// database until save, and the file only at the next commit.

#include <cstddef>
#include <map>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/iterator/iterator_facade.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "pst/ndb/btree_node.h"
#include "pst/ndb/change_record.h"
#include "pst/ndb/data_block.h"
#include "pst/ndb/entries.h"
#include "pst/ndb/ndb_fwd.h"

namespace pstlib {

class subnode_iterator;

class node_impl : public boost::enable_shared_from_this<node_impl> {
 public:
  // A top-level node from its NBT entry (a new one has bidData = bidSub = 0).
  node_impl(const boost::shared_ptr<db_context>& db, const NBTLEAFENTRY_INFO& info);
  // A subnode of parent, from its subnode entry.
  node_impl(const boost::shared_ptr<node_impl>& parent, const SLENTRY_INFO& info);
  // The same fields and block pointers (the blocks are shared until one side
  // changes them), a fresh mutex.
  node_impl(const node_impl& other);
  node_impl& operator=(const node_impl&) = delete;

  unsigned int get_id() const { return m_nid; }
  // The current data and subnode block ids: the loaded blocks', else the ids read.
  unsigned long long get_data_id() const;
  unsigned long long get_sub_id() const;
  unsigned int get_parent_id() const { return m_parent_id; }
  // The nidParent written at the next save of a top-level node.
  void set_parent_id(unsigned int nid) { m_parent_id = nid; }
  const boost::shared_ptr<node_impl>& get_parent_node() const { return m_parent; }
  const boost::shared_ptr<db_context>& get_db() const { return m_db; }

  // The two trees, loaded on first use; the references stay valid while the
  // node holds the blocks (until the next change replaces them).
  data_block& ensure_data_block();
  subnode_block& ensure_subnode_block();
  boost::shared_ptr<data_block> get_data_block();
  boost::shared_ptr<subnode_block> get_subnode_block();
  // The node's data-block member, the holder to pass to data_block::resize.
  boost::shared_ptr<data_block>& get_data_block_holder();

  // The data's total size, and its resize through the node's holder
  // (data_block::resize with may_collapse).
  std::size_t size();
  std::size_t resize(std::size_t size);

  // Bytes of page page (one external block) at offset within it.
  std::size_t read(std::vector<unsigned char>& buffer, unsigned int page, unsigned int offset);
  // Bytes at page x (size of page 0) + offset of the data, through the data
  // tree. Neither grows the data: resize first.
  std::size_t write(const std::vector<unsigned char>& buffer, unsigned int page, unsigned int offset);

  template <typename T>
  T read(unsigned int page, unsigned int offset) {
    return page_block(page).template read<T>(offset);
  }
  template <typename T>
  void write(const T& value, unsigned int page, unsigned int offset) {
    const unsigned int position = data_position(page, offset);
    m_data->write(value, position, m_data);
  }
  unsigned char read_cell_uchar(unsigned int page, unsigned int offset) { return read<unsigned char>(page, offset); }
  unsigned short read_ushort(unsigned int page, unsigned int offset) { return read<unsigned short>(page, offset); }
  unsigned short read_cell_ushort(unsigned int page, unsigned int offset) { return read<unsigned short>(page, offset); }
  unsigned int read_cell_uint(unsigned int page, unsigned int offset) { return read<unsigned int>(page, offset); }
  unsigned long long read_cell_ulonglong(unsigned int page, unsigned int offset) {
    return read<unsigned long long>(page, offset);
  }
  void write_cell_uchar(unsigned char value, unsigned int page, unsigned int offset) { write(value, page, offset); }
  void write_cell_ushort(unsigned short value, unsigned int page, unsigned int offset) { write(value, page, offset); }
  void write_cell_uint(unsigned int value, unsigned int page, unsigned int offset) { write(value, page, offset); }
  void write_cell_ulonglong(unsigned long long value, unsigned int page, unsigned int offset) {
    write(value, page, offset);
  }
  // The heap-on-node headers, laid out byte for byte (HNHDR, HNBITMAPHDR).
  template <typename Header>
  void write_heap_header(const Header& header, unsigned int page, unsigned int offset) {
    write(header, page, offset);
  }
  template <typename Header>
  Header read_heap_bitmap_header(unsigned int page, unsigned int offset) {
    return read<Header>(page, offset);
  }
  template <typename Header>
  void write_heap_bitmap_header(const Header& header, unsigned int page, unsigned int offset) {
    write(header, page, offset);
  }

  // Subnodes. lookup_subnode raises key_not_found<unsigned int> when absent;
  // create_subnode raises duplicate_key<unsigned int> when present, and the
  // tree only learns the new subnode when it is saved.
  node lookup_subnode(unsigned int nid);
  node create_subnode(unsigned int nid);

  // Records this node's changes (and, for a subnode, its ancestors') with the
  // database: NBT and BBT change records, changed blocks queued for the commit.
  void save();
  // Puts child's entry into this node's subnode tree and registers child's blocks.
  void save_subnode(node_impl& child);
  // Registers the changed data and subnode trees with the BBT.
  void register_block_changes();
  // Uses other's data and subnode trees (the same blocks); the next save adds
  // one BBT reference to each root without writing anything.
  void take_blocks(node_impl& other);
  // The data size plus every subnode's total size, recursively.
  std::size_t total_size();

  // The save walks over a changed tree in holder: decrement the replaced id,
  // queue the changed blocks, increment the current id. An old version that
  // another node still uses keeps its blocks: the new version then takes one
  // reference more on each child it shares with it instead.
  static void register_data_block_changes(boost::shared_ptr<data_block>& holder, bbt_change_batch& batch);
  static void register_subnode_block_changes(boost::shared_ptr<subnode_block>& holder, bbt_change_batch& batch);

 private:
  // Per save: for each old version released or kept so far, whether it is kept.
  typedef std::map<unsigned long long, bool> release_decisions;
  static void release_old_versions(db_context& db, std::vector<released_block> pool, bbt_change_batch& batch,
                                   release_decisions& decisions);
  // What a tree walk finds of one block on arrival, after it has released the
  // block's replaced versions (and, for a rewritten block, the registered one).
  struct arrival {
    unsigned long long registered_on_entry;
    bool changed;    // the id differs from the registered one
    bool rewritten;  // changed, with a new id and no place yet
  };
  static arrival release_on_arrival(block& b, db_context& db, bbt_change_batch& batch,
                                    release_decisions& decisions, unsigned long long parent_old);
  static void register_data_tree(boost::shared_ptr<data_block>& holder, bbt_change_batch& batch,
                                 release_decisions& decisions, unsigned long long parent_old);
  static void register_subnode_tree(boost::shared_ptr<subnode_block>& holder, bbt_change_batch& batch,
                                    release_decisions& decisions, unsigned long long parent_old);
  static void share_subnode_entries(db_context& db, subnode_leaf_block& leaf, unsigned long long old_id,
                                    bbt_change_batch& batch, release_decisions& decisions);
  // register_block_changes of a subnode whose blocks the old version held_by
  // of its parent's subnode leaf holds as well.
  void register_block_changes(unsigned long long held_by);

 public:

 private:
  data_block& page_block(unsigned int page);
  // page x (size of page 0) + offset, in 32-bit arithmetic. Ensures the data.
  unsigned int data_position(unsigned int page, unsigned int offset);

  unsigned int m_nid;
  unsigned long long m_bid_data;  // as read; used only until the data block is loaded
  unsigned long long m_bid_sub;   // as read; used only until the subnode block is loaded
  boost::shared_ptr<data_block> m_data;     // null until loaded
  boost::shared_ptr<subnode_block> m_sub;   // null until loaded
  unsigned int m_parent_id;                 // nidParent of a top-level node
  boost::shared_ptr<node_impl> m_parent;    // the node whose subnode tree holds this one
  boost::shared_ptr<db_context> m_db;
  boost::recursive_mutex m_mutex;  // the lazy loads and the replacement of the subnode root
};

// A handle to one node_impl. Copying a handle clones the node (node::clone):
// the copy shares the blocks, but changes through one are not seen by the
// other. Moving a handle moves the node.
class node {
 public:
  node(const boost::shared_ptr<db_context>& db, const NBTLEAFENTRY_INFO& info);
  explicit node(const boost::shared_ptr<node_impl>& impl) : m_impl(impl) {}
  node(const node& other) : m_impl(other.clone().m_impl) {}
  node(node&& other) = default;
  node& operator=(const node& other);
  node& operator=(node&& other) = default;

  node clone() const;
  // A node for the subnode entry info of parent.
  static node make_subnode(const boost::shared_ptr<node_impl>& parent, const SLENTRY_INFO& info);

  // The subnodes in ascending nid order.
  subnode_iterator subnode_begin() const;
  subnode_iterator subnode_end() const;

  node_impl* operator->() const { return m_impl.get(); }
  node_impl& operator*() const { return *m_impl; }
  const boost::shared_ptr<node_impl>& get_impl() const { return m_impl; }

 private:
  boost::shared_ptr<node_impl> m_impl;
};

// Walks a node's subnode tree as it stood when the iterator was made (the
// iterator keeps that tree alive); each step yields a new node for the entry.
class subnode_iterator : public boost::iterator_facade<subnode_iterator, node, boost::forward_traversal_tag, node> {
 public:
  subnode_iterator(const boost::shared_ptr<node_impl>& parent, bool at_end);

  const SLENTRY_INFO& get_entry() const { return m_iter.leaf->get_value(static_cast<unsigned int>(m_iter.pos)); }

 private:
  friend class boost::iterator_core_access;
  node dereference() const;
  void increment() { m_iter.leaf->next(m_iter); }
  bool equal(const subnode_iterator& other) const { return m_iter == other.m_iter; }

  boost::shared_ptr<node_impl> m_parent;
  boost::shared_ptr<subnode_block> m_root;
  btree_node_iter<unsigned int, SLENTRY_INFO> m_iter;
};

}  // namespace pstlib
