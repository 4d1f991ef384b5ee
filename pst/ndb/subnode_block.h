#pragma once

// A node's subnode tree in memory ([MS-PST] 2.2.2.8.3.3): SLBLOCK leaves
// mapping subnode ids to their data and subnode block ids, SIBLOCK nonleaf
// blocks above them. The tree algorithms are those of the B-tree pages
// (btree_page.h) on blocks: copy-on-write at a use count of 3 or more, split
// by moving the last entry, no rebalancing. The on-disk layout is in
// subnode_block_format.h.
//
// Counting references: a subnode block is owned by its node's subnode-block
// member or its parent's child slot, and after a save also by the database's
// queue of blocks waiting for the commit.

#include <cstddef>
#include <utility>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include "pst/ndb/block.h"
#include "pst/ndb/btree_node.h"
#include "pst/ndb/entries.h"

namespace pstlib {

class subnode_block : public block, public virtual btree_node<unsigned int, SLENTRY_INFO> {
 public:
  typedef boost::shared_ptr<subnode_block> block_ptr;
  // (this block or its clone, the new sibling or null)
  typedef std::pair<block_ptr, block_ptr> insert_result;

  bool is_internal() const override { return true; }

  // Overwrites the value when the nid is present (never splits then).
  virtual insert_result insert(unsigned int nid, const SLENTRY_INFO& info) = 0;
  // key_not_found<unsigned int> when absent; the blocks are then unchanged.
  virtual block_ptr modify(unsigned int nid, const SLENTRY_INFO& info) = 0;
  // Null when the block became empty; key_not_found<unsigned int> when absent.
  virtual block_ptr remove(unsigned int nid) = 0;
  // A touched copy that keeps the registered bid of this block, so that the
  // version it replaces is released at the next save; a nonleaf copy shares
  // the children.
  virtual block_ptr clone() const = 0;
  // A copy for one holder alone, touched: the same entries (a nonleaf copy
  // shares the children) under a fresh id, beside this block, which its
  // other holders keep (see data_block::private_copy).
  block_ptr private_copy() const {
    block_ptr copy = clone();
    copy->become_copy_beside(get_id());
    return copy;
  }

  unsigned short get_level() const { return m_level; }
  std::size_t get_max_entries() const { return m_max_entries; }

 protected:
  subnode_block(const boost::shared_ptr<db_context>& db, unsigned long long bid, unsigned long long registered_bid,
                unsigned long long ib, unsigned short cb, unsigned short level, std::size_t max_entries)
      : block(db, bid, registered_bid, ib, cb), m_level(level), m_max_entries(max_entries) {}

 private:
  unsigned short m_level;     // 0 SLBLOCK, 1 SIBLOCK
  std::size_t m_max_entries;  // an insert past this splits the block
};

class subnode_leaf_block : public subnode_block,
                           public btree_node_leaf<unsigned int, SLENTRY_INFO>,
                           public boost::enable_shared_from_this<subnode_leaf_block> {
 public:
  typedef std::pair<unsigned int, SLENTRY_INFO> entry_type;

  // From disk (bid = registered bid, the entry's ib and cb), clean; bid 0 and
  // no entries is the empty tree of a node without subnodes.
  subnode_leaf_block(const boost::shared_ptr<db_context>& db, const BBTLEAFENTRY_INFO& info,
                     const std::vector<entry_type>& entries, std::size_t max_entries);
  // New (registered bid 0) or a clone (the copied block's): touched.
  subnode_leaf_block(const boost::shared_ptr<db_context>& db, unsigned long long registered_bid,
                     const std::vector<entry_type>& entries, std::size_t max_entries);

  insert_result insert(unsigned int nid, const SLENTRY_INFO& info) override;
  block_ptr modify(unsigned int nid, const SLENTRY_INFO& info) override;
  block_ptr remove(unsigned int nid) override;
  block_ptr clone() const override;

  const SLENTRY_INFO& get_value(unsigned int pos) const override { return m_entries[pos].second; }
  const unsigned int& get_key(unsigned int pos) const override { return m_entries[pos].first; }
  unsigned int num_values() const override { return static_cast<unsigned int>(m_entries.size()); }
  // For the save walk, on a block its holder owns alone and has just
  // registered: the ids of entry pos's blocks (the nid stays).
  void set_entry_blocks(unsigned int pos, unsigned long long bid_data, unsigned long long bid_sub) {
    m_entries[pos].second.bidData = bid_data;
    m_entries[pos].second.bidSub = bid_sub;
  }

 private:
  std::vector<entry_type> m_entries;  // ascending, nids unique
};

// An SIBLOCK entry: the smallest subnode id of the child and the child's id.
struct subnode_nonleaf_entry {
  unsigned int key;
  unsigned long long bid;
};

class subnode_nonleaf_block : public subnode_block,
                              public btree_node_nonleaf<unsigned int, SLENTRY_INFO>,
                              public boost::enable_shared_from_this<subnode_nonleaf_block> {
 public:
  typedef subnode_nonleaf_entry entry_type;

  // From disk, clean, children loaded on demand.
  subnode_nonleaf_block(const boost::shared_ptr<db_context>& db, const BBTLEAFENTRY_INFO& info, unsigned short level,
                        const std::vector<entry_type>& entries, std::size_t max_entries);
  // New (registered bid 0) or a clone: touched. REQUIRES: children.size() == entries.size().
  subnode_nonleaf_block(const boost::shared_ptr<db_context>& db, unsigned long long registered_bid,
                        unsigned short level, const std::vector<entry_type>& entries,
                        const std::vector<block_ptr>& children, std::size_t max_entries);

  insert_result insert(unsigned int nid, const SLENTRY_INFO& info) override;
  block_ptr modify(unsigned int nid, const SLENTRY_INFO& info) override;
  block_ptr remove(unsigned int nid) override;
  block_ptr clone() const override;

  const entry_type& get_entry(unsigned int pos) const { return m_entries[pos]; }
  btree_node<unsigned int, SLENTRY_INFO>* get_child(unsigned int pos) override;
  const btree_node<unsigned int, SLENTRY_INFO>* get_child(unsigned int pos) const override;
  // The child's slot, loaded on demand: the holder the save walk registers it through.
  block_ptr& get_child_block(unsigned int pos) const;
  // The id of child pos: the loaded child's current id, else the stored one.
  unsigned long long get_child_id(unsigned int pos) const;
  // Whether child pos is in memory; one that is not is as the file holds it.
  bool is_child_loaded(unsigned int pos) const { return static_cast<bool>(m_children[pos]); }

  const unsigned int& get_key(unsigned int pos) const override { return m_entries[pos].key; }
  unsigned int num_values() const override { return static_cast<unsigned int>(m_entries.size()); }

 private:
  std::vector<entry_type> m_entries;
  mutable std::vector<block_ptr> m_children;  // as long as m_entries; null until loaded
};

}  // namespace pstlib
