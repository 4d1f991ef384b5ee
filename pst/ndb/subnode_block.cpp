/*
 * Edits a subnode tree by passing each change down to one leaf and handing the resulting blocks
 * back up. An edit works in place or continues on a clone, so the caller must store the returned
 * pointer over the one it called through. A nonleaf block does so for its child slots and
 * refreshes the entry beside each, keeping m_entries and m_children parallel. A split comes up as
 * a second pointer and an emptied block as null; at the root, both are left to the caller.
 */
#include "pst/ndb/subnode_block.h"

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include "pst/ndb/db_context.h"
#include "pst/ndb/exceptions.h"

namespace pstlib {

// ---- leaf ----

subnode_leaf_block::subnode_leaf_block(const boost::shared_ptr<db_context>& db, const BBTLEAFENTRY_INFO& info,
                                       const std::vector<entry_type>& entries, std::size_t max_entries)
    : subnode_block(db, info.ref.bid, info.ref.bid, info.ref.ib, info.cb, 0, max_entries), m_entries(entries) {}

subnode_leaf_block::subnode_leaf_block(const boost::shared_ptr<db_context>& db, unsigned long long registered_bid,
                                       const std::vector<entry_type>& entries, std::size_t max_entries)
    : subnode_block(db, 0, registered_bid, 0, 0, 0, max_entries), m_entries(entries) {
  touch();
}

subnode_block::block_ptr subnode_leaf_block::clone() const {
  const block_ptr copy = boost::make_shared<subnode_leaf_block>(get_db(), get_registered_id(), m_entries, get_max_entries());
  copy->inherit_old_holders(*this);
  return copy;
}

subnode_block::insert_result subnode_leaf_block::insert(unsigned int nid, const SLENTRY_INFO& info) {
  boost::shared_ptr<subnode_leaf_block> self = shared_from_this();
  // self is one owner and the slot the caller reached this block through is another, so a count of
  // 3 means that somebody else holds the block too and must not see the change.
  if (self.use_count() >= 3) {
    block_ptr copy = clone();
    copy->add_released(take_released());
    // Only the local pointer owns the copy, so the nested call counts 2 and edits in place.
    return copy->insert(nid, info);
  }
  touch();
  const int i = binary_search(nid);
  if (i >= 0 && m_entries[static_cast<unsigned int>(i)].first == nid) {
    m_entries[static_cast<unsigned int>(i)].second = info;
    return insert_result(self, block_ptr());
  }
  // The search gives the last key not above nid, or -1: with keys 10, 20 and 30, nid 25 gives 1
  // and goes in at 2, while nid 5 gives -1 and goes in at 0.
  m_entries.insert(m_entries.begin() + (i + 1), entry_type(nid, info));
  if (m_entries.size() > get_max_entries()) {
    // With a maximum of 3, a fourth entry leaves three here and puts the highest nid alone into
    // the sibling, so nids added in ascending order leave full blocks behind.
    block_ptr sibling = boost::make_shared<subnode_leaf_block>(get_db(), 0, std::vector<entry_type>(1, m_entries.back()),
                                                               get_max_entries());
    m_entries.pop_back();
    return insert_result(self, sibling);
  }
  return insert_result(self, block_ptr());
}

subnode_block::block_ptr subnode_leaf_block::modify(unsigned int nid, const SLENTRY_INFO& info) {
  boost::shared_ptr<subnode_leaf_block> self = shared_from_this();
  if (self.use_count() >= 3) {
    block_ptr copy = clone();
    copy->add_released(take_released());
    return copy->modify(nid, info);
  }
  const int c = binary_search(nid);
  if (c < 0 || m_entries[static_cast<unsigned int>(c)].first != nid) throw key_not_found<unsigned int>(nid);
  // Comes after the search, so an absent nid throws before this block is touched.
  touch();
  m_entries[static_cast<unsigned int>(c)].second = info;
  return self;
}

subnode_block::block_ptr subnode_leaf_block::remove(unsigned int nid) {
  boost::shared_ptr<subnode_leaf_block> self = shared_from_this();
  if (self.use_count() >= 3) {
    block_ptr copy = clone();
    copy->add_released(take_released());
    return copy->remove(nid);
  }
  const int c = binary_search(nid);
  if (c < 0 || m_entries[static_cast<unsigned int>(c)].first != nid) throw key_not_found<unsigned int>(nid);
  touch();
  m_entries.erase(m_entries.begin() + c);
  if (m_entries.empty()) return block_ptr();
  return self;
}

// ---- nonleaf ----

subnode_nonleaf_block::subnode_nonleaf_block(const boost::shared_ptr<db_context>& db, const BBTLEAFENTRY_INFO& info,
                                             unsigned short level, const std::vector<entry_type>& entries,
                                             std::size_t max_entries)
    : subnode_block(db, info.ref.bid, info.ref.bid, info.ref.ib, info.cb, level, max_entries),
      m_entries(entries),
      m_children(entries.size()) {}

subnode_nonleaf_block::subnode_nonleaf_block(const boost::shared_ptr<db_context>& db,
                                             unsigned long long registered_bid, unsigned short level,
                                             const std::vector<entry_type>& entries,
                                             const std::vector<block_ptr>& children, std::size_t max_entries)
    : subnode_block(db, 0, registered_bid, 0, 0, level, max_entries), m_entries(entries), m_children(children) {
  m_children.resize(m_entries.size());
  touch();
}

// Copying m_children gives each loaded child a second holder. An edit that goes on below the copy
// therefore counts 3 at the next child and clones that one too, so the path to the leaf is copied
// and the other children stay shared.
subnode_block::block_ptr subnode_nonleaf_block::clone() const {
  const block_ptr copy = boost::make_shared<subnode_nonleaf_block>(get_db(), get_registered_id(), get_level(), m_entries,
                                                                   m_children, get_max_entries());
  copy->inherit_old_holders(*this);
  return copy;
}

// The mutex keeps two threads from loading the same child twice. The returned reference points
// into m_children, so it is good only until an entry is inserted or erased.
subnode_block::block_ptr& subnode_nonleaf_block::get_child_block(unsigned int pos) const {
  boost::lock_guard<boost::recursive_mutex> guard(get_mutex());
  block_ptr& slot = m_children[pos];
  if (!slot) {
    boost::shared_ptr<db_context> db = get_db();
    block_ptr child = db->read_subnode_block_by_id(db, m_entries[pos].bid);
    // One level down each step, so a damaged file cannot send a lookup round a cycle.
    if (child->get_level() + 1 != get_level()) throw unexpected_block("nonsensical subnode block level");
    // Only a root may be empty; iteration and lookups take entry 0 of every child.
    if (child->num_values() == 0) throw unexpected_block("empty subnode block below a nonleaf block");
    // Stored only after both checks, so a rejected child is read and checked again at the next
    // call.
    slot = child;
  }
  return slot;
}

btree_node<unsigned int, SLENTRY_INFO>* subnode_nonleaf_block::get_child(unsigned int pos) {
  return get_child_block(pos).get();
}

const btree_node<unsigned int, SLENTRY_INFO>* subnode_nonleaf_block::get_child(unsigned int pos) const {
  return get_child_block(pos).get();
}

unsigned long long subnode_nonleaf_block::get_child_id(unsigned int pos) const {
  return m_children[pos] ? m_children[pos]->get_id() : m_entries[pos].bid;
}

subnode_block::insert_result subnode_nonleaf_block::insert(unsigned int nid, const SLENTRY_INFO& info) {
  boost::shared_ptr<subnode_nonleaf_block> self = shared_from_this();
  if (self.use_count() >= 3) {
    block_ptr copy = clone();
    copy->add_released(take_released());
    return copy->insert(nid, info);
  }
  touch();
  const int found = binary_search(nid);
  // A nid below the first key goes to child 0: with keys 10 and 50, nid 5 ends up there and the
  // key of entry 0 becomes 5.
  const unsigned int d = found < 0 ? 0 : static_cast<unsigned int>(found);
  // Kept as a reference because a copied pointer would count as one more owner and make the child
  // clone itself on every change.
  block_ptr& slot = get_child_block(d);
  const insert_result changed = slot->insert(nid, info);
  m_entries[d] = entry_type{changed.first->get_key(0), changed.first->get_id()};
  m_children[d] = changed.first;
  if (changed.second) {
    // The sibling's nids lie above those of the child it split from and below those of the next
    // child, so it belongs directly after d.
    m_entries.insert(m_entries.begin() + d + 1, entry_type{changed.second->get_key(0), changed.second->get_id()});
    m_children.insert(m_children.begin() + d + 1, changed.second);
  }
  if (m_entries.size() > get_max_entries()) {
    block_ptr sibling = boost::make_shared<subnode_nonleaf_block>(
        get_db(), 0, get_level(), std::vector<entry_type>(1, m_entries.back()),
        std::vector<block_ptr>(1, m_children.back()), get_max_entries());
    m_entries.pop_back();
    // Leaves the moved child with the sibling as its one holder; otherwise the next change to it
    // would count 3 and clone it.
    m_children.pop_back();
    return insert_result(self, sibling);
  }
  return insert_result(self, block_ptr());
}

subnode_block::block_ptr subnode_nonleaf_block::modify(unsigned int nid, const SLENTRY_INFO& info) {
  boost::shared_ptr<subnode_nonleaf_block> self = shared_from_this();
  if (self.use_count() >= 3) {
    block_ptr copy = clone();
    copy->add_released(take_released());
    return copy->modify(nid, info);
  }
  const int c = binary_search(nid);
  if (c < 0) throw key_not_found<unsigned int>(nid);
  const unsigned int pos = static_cast<unsigned int>(c);
  block_ptr& slot = get_child_block(pos);
  const block_ptr changed = slot->modify(nid, info);
  // Touched only once the child's modify has returned, since that call throws when the nid is
  // absent. The entry's key can stay because modify changes no nid.
  touch();
  m_entries[pos].bid = changed->get_id();
  m_children[pos] = changed;
  return self;
}

subnode_block::block_ptr subnode_nonleaf_block::remove(unsigned int nid) {
  boost::shared_ptr<subnode_nonleaf_block> self = shared_from_this();
  if (self.use_count() >= 3) {
    block_ptr copy = clone();
    copy->add_released(take_released());
    return copy->remove(nid);
  }
  const int c = binary_search(nid);
  if (c < 0) throw key_not_found<unsigned int>(nid);
  const unsigned int pos = static_cast<unsigned int>(c);
  block_ptr& slot = get_child_block(pos);
  const block_ptr changed = slot->remove(nid);
  touch();
  if (changed) {
    // Removing the child's first entry raises its smallest nid, so the key is refreshed along with
    // the id.
    m_entries[pos] = entry_type{changed->get_key(0), changed->get_id()};
    m_children[pos] = changed;
    return self;
  }
  // The emptied child leaves the tree; its last registered version is released.
  if (slot->get_registered_id() != 0) add_released(released_block{slot->get_registered_id(), old_version()});
  // Has to precede the erase calls, because slot refers into m_children.
  add_released(slot->take_released());
  m_entries.erase(m_entries.begin() + pos);
  m_children.erase(m_children.begin() + pos);
  if (m_entries.empty()) return block_ptr();
  return self;
}

}  // namespace pstlib
