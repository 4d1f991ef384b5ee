/*
 * Loads a node's data and subnode trees on first use, passes reads and writes to them, and brings
 * the node and block B-trees up to date on save. A subnode saves by putting its entry into the
 * parent's subnode tree and then saving the parent, up to the node that has an NBT entry.
 * Registering a tree compares block ids with registered ids, releases old versions, writes new
 * blocks and counts references. The release decisions are shared through one such walk, because
 * what a block holds may be released only when the block itself is not kept.
 */
#include "pst/ndb/node.h"

#include <set>

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include "pst/ndb/db_context.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/extended_block.h"
#include "pst/ndb/external_block.h"
#include "pst/ndb/subnode_block.h"
#include "pst/ndb/tree_find.h"

namespace pstlib {

namespace {

typedef boost::lock_guard<boost::recursive_mutex> lock_type;

// The BBT entry a reference-count change names for block.
BBTLEAFENTRY_INFO increment_entry(const block& b) {
  // Location and size are read from the block, so a new block must be written before this is
  // called. The count of 2 stands for the block itself plus one user.
  return BBTLEAFENTRY_INFO{BREF{b.get_id(), b.get_location()}, b.get_disk_size(), 2};
}

// One more reference to a block the BBT holds (only the id is looked at).
BBTLEAFENTRY_INFO id_entry(unsigned long long bid) { return BBTLEAFENTRY_INFO{BREF{bid, 0}, 0, 2}; }

BBTLEAFENTRY_INFO decrement_entry(unsigned long long registered_bid) {
  return BBTLEAFENTRY_INFO{BREF{registered_bid, 0}, 0, 0};
}

// The most a BBT entry's 16-bit cRef holds: one for the block itself and
// 65534 users. A holder that would take a block past it gets a copy of its
// own instead (same bytes, a new id).
const unsigned short max_reference_count = 0xFFFF;

// The tests run in this order so that id 0 (no block) and ids the BBT does not hold are never
// looked up. A count of 65534 can still take one more reference; 65535 cannot.
bool at_reference_limit(db_context& db, unsigned long long bid) {
  return bid != 0 && db.block_exists(bid) && db.lookup_block_info(bid).cRef >= max_reference_count;
}

// The old version of the subnode leaf that holds nid: the subnode's blocks
// are that version's too.
unsigned long long leaf_old_version(subnode_block& root, unsigned int nid) {
  subnode_block* at = &root;
  // Each level picks the child whose key range covers nid. A negative position means no child
  // covers it, and 0 then says there is no old holder.
  while (at->get_level() != 0) {
    subnode_nonleaf_block& nonleaf = static_cast<subnode_nonleaf_block&>(*at);
    const int pos = nonleaf.binary_search(nid);
    if (pos < 0) return 0;
    at = nonleaf.get_child_block(static_cast<unsigned int>(pos)).get();
  }
  return at->old_version();
}

}  // namespace

// A new leaf version beside an old one another node keeps: each subnode
// block both list gains the new version's reference, or, at the limit of
// references, is copied for the new version alone.
void node_impl::share_subnode_entries(db_context& db, subnode_leaf_block& leaf, unsigned long long old_id,
                                      bbt_change_batch& batch, release_decisions& decisions) {
  // Compares the new leaf with the old one entry by entry. A subnode missing from the old leaf
  // shares nothing with it and is skipped.
  const boost::shared_ptr<db_context> self = leaf.get_db();
  const boost::shared_ptr<subnode_block> old = db.read_subnode_block_by_id(self, old_id);
  for (unsigned int pos = 0; pos < leaf.num_values(); ++pos) {
    const SLENTRY_INFO now = leaf.get_value(pos);
    const SLENTRY_INFO* before = find_in_tree(*old, leaf.get_key(pos));
    if (!before) continue;
    unsigned long long bid_data = now.bidData;
    unsigned long long bid_sub = now.bidSub;
    // Equal ids mean that both leaf versions name the same block, which now has one user more. A
    // differing id belongs to a subnode that was changed and is counted when that subnode's own
    // blocks are registered. Id 0 has no block to count.
    if (before->bidData == now.bidData && now.bidData != 0) {
      if (at_reference_limit(db, now.bidData)) {
        boost::shared_ptr<data_block> copy = db.read_data_block_by_id(self, now.bidData)->private_copy();
        // The copy gets 0 as its parent's old version, since no earlier leaf ever held it.
        register_data_tree(copy, batch, decisions, 0);
        bid_data = copy->get_id();
      } else {
        batch.push_back(db.make_bbt_refcount_change(id_entry(now.bidData), false));
      }
    }
    if (before->bidSub == now.bidSub && now.bidSub != 0) {
      if (at_reference_limit(db, now.bidSub)) {
        boost::shared_ptr<subnode_block> copy = db.read_subnode_block_by_id(self, now.bidSub)->private_copy();
        register_subnode_tree(copy, batch, decisions, 0);
        bid_sub = copy->get_id();
      } else {
        batch.push_back(db.make_bbt_refcount_change(id_entry(now.bidSub), false));
      }
    }
    if (bid_data != now.bidData || bid_sub != now.bidSub) leaf.set_entry_blocks(pos, bid_data, bid_sub);
  }
}

// ---- node_impl ----

node_impl::node_impl(const boost::shared_ptr<db_context>& db, const NBTLEAFENTRY_INFO& info)
    : m_nid(info.nid), m_bid_data(info.bidData), m_bid_sub(info.bidSub), m_parent_id(info.nidParent), m_db(db) {}

// A subnode has no NBT entry, so its parent id stays 0 and the link upwards is the pointer. The
// parent is dereferenced for its database and must not be null.
node_impl::node_impl(const boost::shared_ptr<node_impl>& parent, const SLENTRY_INFO& info)
    : m_nid(info.nid),
      m_bid_data(info.bidData),
      m_bid_sub(info.bidSub),
      m_parent_id(0),
      m_parent(parent),
      m_db(parent->get_db()) {}

// Copying loads nothing: trees already loaded are shared with the other node, the rest are read
// later by id. The base is default-constructed so that the copy gets its own shared ownership, and
// the mutex is not copied either.
node_impl::node_impl(const node_impl& other)
    : boost::enable_shared_from_this<node_impl>(),
      m_nid(other.m_nid),
      m_bid_data(other.m_bid_data),
      m_bid_sub(other.m_bid_sub),
      m_data(other.m_data),
      m_sub(other.m_sub),
      m_parent_id(other.m_parent_id),
      m_parent(other.m_parent),
      m_db(other.m_db) {}

// A loaded tree answers with its current id, which changes as the tree is changed. Until then the
// id given at construction holds, so asking for it reads no block.
unsigned long long node_impl::get_data_id() const { return m_data ? m_data->get_id() : m_bid_data; }

unsigned long long node_impl::get_sub_id() const { return m_sub ? m_sub->get_id() : m_bid_sub; }

// The test and the load happen under one lock, so two threads cannot both load the tree and leave
// one of them with a block the node does not hold.
data_block& node_impl::ensure_data_block() {
  lock_type guard(m_mutex);
  if (!m_data) m_data = m_db->read_data_block_by_id(m_db, m_bid_data);
  return *m_data;
}

subnode_block& node_impl::ensure_subnode_block() {
  lock_type guard(m_mutex);
  if (!m_sub) m_sub = m_db->read_subnode_block_by_id(m_db, m_bid_sub);
  return *m_sub;
}

boost::shared_ptr<data_block> node_impl::get_data_block() {
  ensure_data_block();
  return m_data;
}

boost::shared_ptr<subnode_block> node_impl::get_subnode_block() {
  ensure_subnode_block();
  return m_sub;
}

// Returns the member itself rather than a copy of the pointer, so a caller that replaces the tree
// replaces it for this node.
boost::shared_ptr<data_block>& node_impl::get_data_block_holder() {
  ensure_data_block();
  return m_data;
}

std::size_t node_impl::size() { return ensure_data_block().get_total_size(); }

std::size_t node_impl::resize(std::size_t size) {
  ensure_data_block();
  return m_data->resize(size, m_data, true);
}

data_block& node_impl::page_block(unsigned int page) {
  // The page is kept alive by the data tree the node holds.
  return *ensure_data_block().get_page(page);
}

// Turns a page and an offset into a position in the whole data, taking the size of page 0 for all
// pages before the given one. If page 0 holds 8176 bytes, page 2 with offset 10 gives 2 * 8176 +
// 10 = 16362. The sum is 32 bits wide.
unsigned int node_impl::data_position(unsigned int page, unsigned int offset) {
  const unsigned int page_size = static_cast<unsigned int>(ensure_data_block().get_page(0)->get_total_size());
  return page * page_size + offset;
}

std::size_t node_impl::read(std::vector<unsigned char>& buffer, unsigned int page, unsigned int offset) {
  return page_block(page).read(buffer, offset);
}

std::size_t node_impl::write(const std::vector<unsigned char>& buffer, unsigned int page, unsigned int offset) {
  // Must come before m_data is used: computing the position also loads the data tree.
  const unsigned int position = data_position(page, offset);
  return m_data->write(buffer, position, m_data);
}

node node_impl::lookup_subnode(unsigned int nid) {
  // Needs this object to be owned by a shared_ptr, as the make_shared calls in node ensure. The
  // subnode keeps that pointer, so the parent lives at least as long as the subnode.
  boost::shared_ptr<node_impl> self = shared_from_this();
  const SLENTRY_INFO info = ensure_subnode_block().lookup(nid);
  return node::make_subnode(self, info);
}

// Checks the parent's tree for nid but adds nothing to it. The new subnode starts with ids 0 and
// 0, and its entry reaches the parent when it is saved.
node node_impl::create_subnode(unsigned int nid) {
  boost::shared_ptr<node_impl> self = shared_from_this();
  if (find_in_tree(ensure_subnode_block(), nid)) throw duplicate_key<unsigned int>(nid);
  return node::make_subnode(self, SLENTRY_INFO{nid, 0, 0});
}

void node_impl::save() {
  // Both trees are loaded up front because the code below uses m_data and m_sub directly.
  ensure_data_block();
  ensure_subnode_block();
  if (m_parent) {
    // The parent's tree has to hold the new entry before the parent saves, since that save
    // registers the changed tree. The calls repeat upwards until a node without a parent writes
    // its NBT entry.
    m_parent->save_subnode(*this);
    m_parent->save();
    return;
  }
  const NBTLEAFENTRY_INFO entry{m_nid, m_data->get_id(), m_sub->get_id(), m_parent_id};
  nbt_change_batch batch(1, m_db->make_nbt_change(entry, false));
  m_db->apply_nbt_changes(batch);
  register_block_changes();
  // A tree shared as often as the BBT can count came back as a copy with a new id.
  if (m_data->get_id() != entry.bidData || m_sub->get_id() != entry.bidSub) {
    // Registration takes m_data and m_sub by reference and may have put a copy in their place, so
    // the ids are read again here.
    const NBTLEAFENTRY_INFO copied{m_nid, m_data->get_id(), m_sub->get_id(), m_parent_id};
    nbt_change_batch again(1, m_db->make_nbt_change(copied, false));
    m_db->apply_nbt_changes(again);
  }
}

void node_impl::save_subnode(node_impl& child) {
  ensure_subnode_block();
  const SLENTRY_INFO info{child.get_id(), child.get_data_id(), child.get_sub_id()};
  const SLENTRY_INFO* present = find_in_tree(*m_sub, info.nid);
  {
    lock_type guard(m_mutex);
    if (present) {
      // An unchanged entry leaves the tree (and its block ids) as it is.
      if (present->bidData != info.bidData || present->bidSub != info.bidSub) m_sub = m_sub->modify(info.nid, info);
    } else {
      // An insert into a full tree returns two halves. They go under a new nonleaf root, which
      // makes the tree one level deeper.
      const subnode_block::insert_result changed = m_sub->insert(info.nid, info);
      m_sub = changed.first;
      if (changed.second) {
        std::vector<boost::shared_ptr<subnode_block>> halves;
        halves.push_back(changed.first);
        halves.push_back(changed.second);
        m_sub = m_db->create_subnode_nonleaf_block(halves);
      }
    }
  }
  // Comes after the change to the tree, so that the leaf found for the nid can tell which version
  // it replaced. That version is the holder of the child's old blocks.
  child.register_block_changes(leaf_old_version(*m_sub, info.nid));
  // A tree shared as often as the BBT can count came back as a copy with a new id.
  const SLENTRY_INFO copied{child.get_id(), child.get_data_id(), child.get_sub_id()};
  if (copied.bidData != info.bidData || copied.bidSub != info.bidSub) {
    lock_type guard(m_mutex);
    m_sub = m_sub->modify(copied.nid, copied);
  }
}

void node_impl::register_block_changes() { register_block_changes(0); }

void node_impl::register_block_changes(unsigned long long held_by) {
  ensure_data_block();
  ensure_subnode_block();
  bbt_change_batch batch;
  // One set of decisions serves both trees, so the subnode walk sees what the data walk decided.
  release_decisions decisions;
  if (m_data->get_id() != m_data->get_registered_id()) {
    register_data_tree(m_data, batch, decisions, held_by);
    m_db->apply_bbt_changes(batch);
  }
  if (m_sub->get_id() != m_sub->get_registered_id()) {
    register_subnode_tree(m_sub, batch, decisions, held_by);
    m_db->apply_bbt_changes(batch);
  }
}

// Collects the changes without applying them, which is left to the caller. The holder may point to
// a different block afterwards, when the tree had to be copied.
void node_impl::register_data_block_changes(boost::shared_ptr<data_block>& holder, bbt_change_batch& batch) {
  release_decisions decisions;
  register_data_tree(holder, batch, decisions, 0);
}

void node_impl::register_subnode_block_changes(boost::shared_ptr<subnode_block>& holder, bbt_change_batch& batch) {
  release_decisions decisions;
  register_subnode_tree(holder, batch, decisions, 0);
}

// Releases the old versions in the pool, each after the version that holds
// it: one that another node keeps (its count stays 2 or more) keeps what it
// holds, so those are kept too and lose no reference.
void node_impl::release_old_versions(db_context& db, std::vector<released_block> pool, bbt_change_batch& batch,
                                     release_decisions& decisions) {
  // Works in rounds, because a block can be decided only after its holder. With block 8 held by 22
  // and both in the pool, the first round sets 8 aside and decides 22, and the second treats 8 as
  // 22 was treated.
  while (!pool.empty()) {
    std::set<unsigned long long> undecided;
    for (const released_block& r : pool) undecided.insert(r.bid);
    std::vector<released_block> waiting;
    for (const released_block& r : pool) {
      // Stays false for a holder of 0. The limit of 3 used below for a holder outside this walk is
      // the block itself, the tree being saved and one other user.
      bool holder_kept = false;
      if (r.held_by == held_by_other_holder) {
        holder_kept = true;
      } else if (r.held_by != 0) {
        const release_decisions::const_iterator decided = decisions.find(r.held_by);
        if (decided != decisions.end()) {
          holder_kept = decided->second;
        } else if (undecided.count(r.held_by) && r.held_by != r.bid) {
          waiting.push_back(r);
          continue;
        } else {
          // Not decided by this walk (a subnode's blocks, saved before its
          // parent's leaf): kept when the holder has a user besides the tree
          // being saved, whose own save still takes one reference.
          holder_kept = db.block_exists(r.held_by) && db.lookup_block_info(r.held_by).cRef >= 3;
        }
      }
      undecided.erase(r.bid);
      if (holder_kept) {
        decisions[r.bid] = true;
        continue;
      }
      const bbt_change_record record = db.make_bbt_refcount_change(decrement_entry(r.bid), true);
      // The count in the record is the one after the release. Going from 3 to 2 leaves another
      // user, so the block is kept together with what it holds; going from 2 to 1 leaves none.
      decisions[r.bid] = record.op == change_modify && record.entry.cRef >= 2;
      batch.push_back(record);
    }
    // A cycle cannot come from a tree; were one there, it is released as before.
    if (waiting.size() == pool.size()) waiting.front().held_by = 0;
    // Each round either shrinks the pool or clears one holder, which lets that block be decided in
    // the next round, so the loop ends.
    pool.swap(waiting);
  }
}

node_impl::arrival node_impl::release_on_arrival(block& b, db_context& db, bbt_change_batch& batch,
                                                release_decisions& decisions, unsigned long long parent_old) {
  arrival found;
  found.registered_on_entry = b.get_registered_id();
  found.changed = b.get_id() != found.registered_on_entry;
  // An id without a location marks a block still to be written. A changed block that has a
  // location is already in the file and merely gains a user.
  found.rewritten = found.changed && b.get_location() == 0 && b.get_id() != 0;
  // The block's own old version is put in front of these, so that blocks it held can follow its
  // decision in the same round. Queued versions are released even when the block's id has not
  // changed.
  std::vector<released_block> pool = b.take_released();
  if (found.rewritten && found.registered_on_entry != 0)
    pool.insert(pool.begin(), released_block{found.registered_on_entry,
                                             b.get_registered_holder() ? b.get_registered_holder() : parent_old});
  release_old_versions(db, pool, batch, decisions);
  return found;
}

// Registers one data block and, for an internal block, its changed children by recursion.
// parent_old is the old version of the block above, or 0 when there is none to follow.
void node_impl::register_data_tree(boost::shared_ptr<data_block>& holder, bbt_change_batch& batch,
                                   release_decisions& decisions, unsigned long long parent_old) {
  data_block& b = *holder;
  boost::shared_ptr<db_context> db = b.get_db();
  const arrival found = release_on_arrival(b, *db, batch, decisions, parent_old);
  const unsigned long long registered_on_entry = found.registered_on_entry;
  if (!found.changed) return;
  if (!found.rewritten && at_reference_limit(*db, b.get_id())) {
    // Assigning holder may destroy the block b refers to, so b is not used after this. The copy is
    // registered from the start, as a new block.
    holder = b.private_copy();
    register_data_tree(holder, batch, decisions, parent_old);
    return;
  }
  if (found.rewritten) {
    if (b.is_internal()) {
      extended_block& parent = static_cast<extended_block&>(b);
      const unsigned long long old = parent.old_version();
      // With old children 4 and 8, and 8 rewritten as 12, a kept old version means that 4 gains a
      // reference, 8 loses none and 12 is added. If the old version goes, 4 passes to the new
      // parent with its count unchanged and 8 loses one. An old version without a decision counts
      // as not kept.
      const bool old_kept = old == held_by_other_holder || (old != 0 && decisions[old]);
      // Children first, so the parent is written with their current ids.
      // Only changed children are walked: one never loaded, or loaded and
      // not changed, is the block the old version names, which takes one
      // more reference when that version is kept.
      for (std::size_t i = 0; i < parent.get_child_count(); ++i) {
        if (!parent.is_child_loaded(i) && parent.get_child_id(i) != 0 &&
            !(old_kept && at_reference_limit(*db, parent.get_child_id(i)))) {
          if (old_kept) batch.push_back(db->make_bbt_refcount_change(id_entry(parent.get_child_id(i)), false));
          continue;
        }
        boost::shared_ptr<data_block>& slot = parent.get_child_holder(i);
        // The reference the old parent had on an unchanged child passes to the new parent, so
        // nothing is counted. A child with queued old versions is still walked to release them.
        if (!old_kept && slot->get_id() == slot->get_registered_id() && !slot->has_released()) continue;
        if (old_kept && slot->get_id() == slot->get_registered_id()) {
          if (at_reference_limit(*db, slot->get_id())) {
            slot = slot->private_copy();
            register_data_tree(slot, batch, decisions, 0);
          } else if (slot->get_id() != 0) {
            batch.push_back(db->make_bbt_refcount_change(increment_entry(*slot), false));
          }
        } else {
          register_data_tree(slot, batch, decisions, old);
        }
        // Registration may have put a copy with another id into the slot, so the id is set again
        // before the parent is written.
        parent.set_child_id(i, slot->get_id());
      }
    }
    db->write_data_block(holder);
    b.forget_old_holders();
  }
  // Comes after the write, which gives a new block the location that the entry carries. Id 0 is an
  // empty tree and has no BBT entry.
  if (b.get_id() != 0) batch.push_back(db->make_bbt_refcount_change(increment_entry(b), false));
  // A block that came without a registered id now takes its current one, so a further save finds
  // it unchanged and does not count it twice.
  if (registered_on_entry == 0) {
    b.set_registered_id(b.get_id());
    b.set_dirty(false);
  }
}

// The counterpart of register_data_tree for subnode trees, with the same meaning of parent_old and
// the same replacement of holder at the reference limit.
void node_impl::register_subnode_tree(boost::shared_ptr<subnode_block>& holder, bbt_change_batch& batch,
                                      release_decisions& decisions, unsigned long long parent_old) {
  subnode_block& b = *holder;
  boost::shared_ptr<db_context> db = b.get_db();
  const arrival found = release_on_arrival(b, *db, batch, decisions, parent_old);
  const unsigned long long registered_on_entry = found.registered_on_entry;
  if (!found.changed) return;
  if (!found.rewritten && at_reference_limit(*db, b.get_id())) {
    holder = b.private_copy();
    register_subnode_tree(holder, batch, decisions, parent_old);
    return;
  }
  if (found.rewritten) {
    const unsigned long long old = b.old_version();
    const bool old_kept = old == held_by_other_holder || (old != 0 && decisions[old]);
    // held_by_other_holder is a marker and not a block id, so the id of the version to compare
    // with comes from taken_over_id.
    const unsigned long long old_id = old == held_by_other_holder ? b.taken_over_id() : old;
    db->write_subnode_block(holder);
    b.forget_old_holders();
    // The entries of a level 0 block name the blocks of subnodes rather than child blocks of this
    // tree, so sharing is counted per entry here and per child at the levels above.
    if (old_kept && b.get_level() == 0)
      share_subnode_entries(*db, static_cast<subnode_leaf_block&>(b), old_id, batch, decisions);
    if (b.get_level() != 0) {
      subnode_nonleaf_block& parent = static_cast<subnode_nonleaf_block&>(b);
      // Only changed children are walked (as for a data tree).
      for (unsigned int pos = 0; pos < parent.num_values(); ++pos) {
        if (!parent.is_child_loaded(pos) && parent.get_child_id(pos) != 0 &&
            !(old_kept && at_reference_limit(*db, parent.get_child_id(pos)))) {
          if (old_kept) batch.push_back(db->make_bbt_refcount_change(id_entry(parent.get_child_id(pos)), false));
          continue;
        }
        boost::shared_ptr<subnode_block>& child = parent.get_child_block(pos);
        if (!old_kept && child->get_id() == child->get_registered_id() && !child->has_released()) continue;
        if (old_kept && child->get_id() == child->get_registered_id()) {
          if (at_reference_limit(*db, child->get_id())) {
            child = child->private_copy();
            register_subnode_tree(child, batch, decisions, 0);
          } else if (child->get_id() != 0) {
            batch.push_back(db->make_bbt_refcount_change(increment_entry(*child), false));
          }
        } else {
          // The child's old version is released under this block's old version, and stays when
          // that one is kept.
          register_subnode_tree(child, batch, decisions, old);
        }
      }
    }
  }
  if (b.get_id() != 0) batch.push_back(db->make_bbt_refcount_change(increment_entry(b), false));
  if (registered_on_entry == 0) {
    b.set_registered_id(b.get_id());
    b.set_dirty(false);
  }
}

void node_impl::take_blocks(node_impl& other) {
  // Both trees are fetched before this node's mutex is taken. The two mutexes are thus never held
  // together here, and two nodes taking blocks from each other cannot deadlock.
  boost::shared_ptr<data_block> data = other.get_data_block();
  boost::shared_ptr<subnode_block> sub = other.get_subnode_block();
  lock_type guard(m_mutex);
  m_data = data;
  m_sub = sub;
  // Registered id 0 means there is no old version of this node's to release, and the next
  // registration adds a reference for this node. An empty tree has id 0 and nothing to write, so
  // it is not marked dirty.
  m_data->set_registered_id(0);
  if (m_data->get_id() != 0) m_data->set_dirty(true);
  m_sub->set_registered_id(0);
  if (m_sub->get_id() != 0) m_sub->set_dirty(true);
}

// Adds up the data bytes of this node and of its subnodes at all depths: 100 bytes with subnodes
// of 20 and 30 give 150. It loads every tree on the way.
std::size_t node_impl::total_size() {
  std::size_t total = size();
  boost::shared_ptr<node_impl> self = shared_from_this();
  const subnode_iterator end(self, true);
  for (subnode_iterator it(self, false); it != end; ++it) total += (*it)->total_size();
  return total;
}

// ---- node ----

node::node(const boost::shared_ptr<db_context>& db, const NBTLEAFENTRY_INFO& info)
    : m_impl(boost::make_shared<node_impl>(db, info)) {}

// Assignment clones, so the two handles do not share a node_impl and later changes of one's block
// pointers do not move the other's. Self-assignment keeps the present one.
node& node::operator=(const node& other) {
  if (this != &other) m_impl = other.clone().m_impl;
  return *this;
}

node node::clone() const {
  if (!m_impl) return node(boost::shared_ptr<node_impl>());
  return node(boost::make_shared<node_impl>(*m_impl));
}

// Makes a fresh node_impl on each call. Two handles for the same nid therefore have separate state
// and meet again only in the parent's tree when they are saved.
node node::make_subnode(const boost::shared_ptr<node_impl>& parent, const SLENTRY_INFO& info) {
  return node(boost::make_shared<node_impl>(parent, info));
}

// Needs a handle that is not empty, since the iterator asks the node for its subnode tree at once.
subnode_iterator node::subnode_begin() const { return subnode_iterator(m_impl, false); }

subnode_iterator node::subnode_end() const { return subnode_iterator(m_impl, true); }

// ---- subnode_iterator ----

subnode_iterator::subnode_iterator(const boost::shared_ptr<node_impl>& parent, bool at_end)
    : m_parent(parent), m_root(parent->get_subnode_block()) {
  // m_root keeps this version of the tree alive for the walk, even when a save gives the parent
  // another one.
  m_iter.init(*m_root, at_end);
}

// Builds a new subnode each time, so a change made through it has to be saved through the same
// handle.
node subnode_iterator::dereference() const { return node::make_subnode(m_parent, get_entry()); }

}  // namespace pstlib
