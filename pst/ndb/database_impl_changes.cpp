// Change records: made from the current trees when a node is saved, applied
// to the in-memory NBT and BBT at once. Each record carries the complete new
// entry, so two records for one key leave the last one's value.

#include <stdexcept>

#include <boost/thread/lock_guard.hpp>

#include "pst/ndb/allocation_map.h"
#include "pst/ndb/btree_page.h"
#include "pst/ndb/capacities.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/empty_tree_root.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/tree_find.h"

namespace pstlib {

namespace {

typedef boost::lock_guard<boost::recursive_mutex> context_lock;

}  // namespace

template <typename T>
nbt_change_record database_impl<T>::make_nbt_change(const NBTLEAFENTRY_INFO& entry, bool remove) {
  get_nbt_root();
  nbt_change_record record = {change_insert, entry.nid, entry};
  context_lock lock(m_context_mutex);
  if (const NBTLEAFENTRY_INFO* found = find_in_tree<unsigned int, NBTLEAFENTRY_INFO>(*m_nbt_root, entry.nid)) {
    const bool same = found->bidData == entry.bidData && found->bidSub == entry.bidSub && found->nidParent == entry.nidParent;
    record.op = remove ? change_remove : (same ? change_none : change_modify);
  }
  return record;
}

template <typename T>
bbt_change_record database_impl<T>::make_bbt_refcount_change(const BBTLEAFENTRY_INFO& entry, bool decrement) {
  get_bbt_root();
  const unsigned long long bid = bid_lookup_key(entry.ref.bid);
  bbt_change_record record = {change_insert, bid, entry};
  context_lock lock(m_context_mutex);
  if (const BBTLEAFENTRY_INFO* found = find_in_tree<unsigned long long, BBTLEAFENTRY_INFO>(*m_bbt_root, bid)) {
    // The save walks copy a block rather than count past 16 bits; a count
    // that would wrap is a fault, never written.
    if (!decrement && found->cRef == 0xFFFF) throw std::overflow_error("block reference count past 65535");
    record.entry = *found;
    record.entry.cRef = static_cast<unsigned short>(decrement ? found->cRef - 1 : found->cRef + 1);
    record.op = change_modify;
  }
  return record;
}

template <typename T>
void database_impl<T>::apply_nbt_changes(nbt_change_batch& batch) {
  get_nbt_root();
  context_lock lock(m_context_mutex);
  const shared_db_ptr self = shared_from_this();
  for (const nbt_change_record& record : batch) {
    // A child context hands every change it applied to its parent at commit.
    if (m_parent) m_nbt_change_log.push_back(record);
    switch (record.op) {
      case change_insert: {
        if (find_in_tree<unsigned int, NBTLEAFENTRY_INFO>(*m_nbt_root, record.nid))
          throw duplicate_key<unsigned int>(record.nid);
        nbt_page::insert_result result = m_nbt_root->insert(record.nid, record.entry);
        m_nbt_root = result.first;
        if (result.second) m_nbt_root = create_nbt_nonleaf_page({result.first, result.second});
        break;
      }
      case change_modify:
        m_nbt_root = m_nbt_root->modify(record.nid, record.entry);
        break;
      case change_remove:
        remove_from_tree<unsigned int, NBTLEAFENTRY_INFO>(m_nbt_root, record.nid, self,
                                                          ndb_capacities<T>::nbt_leaf_max_entries);
        break;
      default:
        break;
    }
  }
  batch.clear();
}

template <typename T>
void database_impl<T>::apply_bbt_changes(bbt_change_batch& batch) {
  get_bbt_root();
  context_lock lock(m_context_mutex);
  const shared_db_ptr self = shared_from_this();
  m_bbt_change_log.insert(m_bbt_change_log.end(), batch.begin(), batch.end());
  for (const bbt_change_record& record : batch) {
    switch (record.op) {
      case change_insert: {
        if (find_in_tree<unsigned long long, BBTLEAFENTRY_INFO>(*m_bbt_root, record.bid))
          throw duplicate_key<unsigned long long>(record.bid);
        bbt_page::insert_result result = m_bbt_root->insert(record.bid, record.entry);
        m_bbt_root = result.first;
        if (result.second) m_bbt_root = create_bbt_nonleaf_page({result.first, result.second});
        break;
      }
      case change_modify:
        m_bbt_root = m_bbt_root->modify(record.bid, record.entry);
        break;
      case change_remove:
        remove_from_tree<unsigned long long, BBTLEAFENTRY_INFO>(m_bbt_root, record.bid, self,
                                                                ndb_capacities<T>::bbt_leaf_max_entries);
        break;
      default:
        break;
    }
  }
  free_unwritten_unreferenced(batch);
  batch.clear();
}

// A block placed since the last commit and left without a user by the batch
// (a table saved again before the commit replaces its last version) has a
// place no header on disk names: it leaves the BBT and its place is free at
// once, for the next saves to reuse, instead of waiting for the commit.
template <typename T>
void database_impl<T>::free_unwritten_unreferenced(const bbt_change_batch& batch) {
  if (m_parent || m_context_count >= 2) return;
  for (const bbt_change_record& record : batch) {
    if (record.entry.cRef >= 2) continue;
    const bool pending = m_pending_data_blocks.count(record.bid) || m_pending_subnode_blocks.count(record.bid);
    if (!pending) continue;
    const BBTLEAFENTRY_INFO* now = find_in_tree<unsigned long long, BBTLEAFENTRY_INFO>(*m_bbt_root, record.bid);
    if (!now || now->cRef >= 2) continue;
    const BBTLEAFENTRY_INFO entry = *now;
    remove_from_tree<unsigned long long, BBTLEAFENTRY_INFO>(m_bbt_root, entry.ref.bid, shared_from_this(),
                                                            ndb_capacities<T>::bbt_leaf_max_entries);
    m_pending_data_blocks.erase(entry.ref.bid);
    m_pending_subnode_blocks.erase(entry.ref.bid);
    get_allocation_map()->free(entry.ref.ib, disk_block_size(entry.cb));
  }
}

#define PSTLIB_INSTANTIATE(T)                                                                            \
  template nbt_change_record database_impl<T>::make_nbt_change(const NBTLEAFENTRY_INFO&, bool);          \
  template bbt_change_record database_impl<T>::make_bbt_refcount_change(const BBTLEAFENTRY_INFO&, bool); \
  template void database_impl<T>::apply_nbt_changes(nbt_change_batch&);                                 \
  template void database_impl<T>::apply_bbt_changes(bbt_change_batch&);                                 \
  template void database_impl<T>::free_unwritten_unreferenced(const bbt_change_batch&);

PSTLIB_INSTANTIATE(unsigned int)
PSTLIB_INSTANTIATE(unsigned long long)
#undef PSTLIB_INSTANTIATE

}  // namespace pstlib
