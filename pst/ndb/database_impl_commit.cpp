// Commit: everything changed in memory reaches the file, so that a failure at
// any write leaves the file as the last commit left it.
//
// Order of a commit of a database opened from a file:
//  1. blocks that changes since the last commit left without a user (cRef
//     below 2) leave the BBT; their places, the old places of every changed
//     B-tree page and those of the pages that left a tree are only noted;
//  2. every changed B-tree page gets a new place (nothing is written yet; an
//     ANSI file that would grow past 4 GiB fails here);
//  3. fAMapValid 0 on disk; pages (children first), then the pending blocks,
//     for their new places, none of which the file's header uses;
//  4. the noted places are freed, the map pages and density list written;
//     everything from 3 on is held in memory and issued sorted by offset
//     (file.h), then the file is flushed to disk;
//  5. the header with the new roots, id counters and fAMapValid 2, flushed:
//     the one write that switches the file to the new state.
// A failure before 5 leaves the old header, which names only places that
// were not written; the next commit writes everything again and rebuilds
// nothing it need not, since the maps in memory still describe the file.

#include <set>
#include <stdexcept>

#include <boost/thread/lock_guard.hpp>

#include "pst/ndb/allocation_map.h"
#include "pst/ndb/btree_page.h"
#include "pst/ndb/capacities.h"
#include "pst/ndb/data_block.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/empty_tree_root.h"
#include "pst/ndb/file.h"
#include "pst/ndb/global_mutex.h"
#include "pst/ndb/subnode_block.h"
#include "pst/ndb/tree_find.h"

namespace pstlib {

namespace {

typedef boost::lock_guard<boost::recursive_mutex> lock_guard;

// Pending data blocks from which a commit without force proceeds.
const std::size_t commit_threshold = 10000;

// Gives every dirty page of the tree a new place, children first, and
// records it in the parent's entry; the page's old place, and those of the
// pages that left the tree below it, stay in use until a header without
// them is on disk.
// The new places are listed in placed until a commit succeeds.
template <typename K, typename V>
void place_dirty_pages(const boost::shared_ptr<bt_page<K, V>>& page, allocation_map& map,
                       std::vector<unsigned long long>& placed) {
  if (!page->is_dirty()) return;
  if (bt_nonleaf_page<K, V>* nonleaf = dynamic_cast<bt_nonleaf_page<K, V>*>(page.get())) {
    for (unsigned int i = 0; i < nonleaf->num_values(); ++i) {
      const boost::shared_ptr<bt_page<K, V>>& child = nonleaf->get_child_page(i);
      if (!child->is_dirty()) continue;
      place_dirty_pages<K, V>(child, map, placed);
      nonleaf->set_child_location(i, child->get_location());
    }
  }
  for (unsigned long long place : page->take_left_places()) map.defer_free(place, page_size);
  map.defer_free(page->get_location(), page_size);
  page->set_location(map.allocate(page_size, true));
  placed.push_back(page->get_location());
}

// The first change of a node in a child context conflicts with its parent:
// an insert of a nid the parent has, a modify or remove of one the parent
// lacks or holds with other blocks or parent than the child started from.
bool changed_in_parent(const nbt_change_record& record, db_context& parent,
                       const boost::shared_ptr<nbt_page>& saved_root) {
  if (record.op == change_none) return false;
  const bool in_parent = parent.node_exists(record.nid);
  if (record.op == change_insert) return in_parent;
  if (!in_parent) return true;
  try {
    const NBTLEAFENTRY_INFO& saved = saved_root->lookup(record.nid);
    const NBTLEAFENTRY_INFO now = parent.lookup_node_info(record.nid);
    return now.bidData != saved.bidData || now.bidSub != saved.bidSub || now.nidParent != saved.nidParent;
  } catch (const key_not_found<unsigned int>&) {
    return true;
  }
}

}  // namespace

template <typename T>
void database_impl<T>::write_nbt_pages(boost::shared_ptr<nbt_page>& root) {
  if (!root->is_dirty()) return;
  if (boost::shared_ptr<nbt_nonleaf_page> nonleaf = boost::dynamic_pointer_cast<nbt_nonleaf_page>(root)) {
    for (unsigned int i = 0; i < nonleaf->num_values(); ++i) {
      boost::shared_ptr<nbt_page> child = nonleaf->get_child_page(i);
      if (child->is_dirty()) write_nbt_pages(child);
    }
    m_pages_written.push_back(root);
    write_nbt_nonleaf_page(nonleaf);
  } else {
    m_pages_written.push_back(root);
    write_nbt_leaf_page(boost::static_pointer_cast<nbt_leaf_page>(root));
  }
}

template <typename T>
void database_impl<T>::write_bbt_pages(boost::shared_ptr<bbt_page>& root) {
  if (!root->is_dirty()) return;
  if (boost::shared_ptr<bbt_nonleaf_page> nonleaf = boost::dynamic_pointer_cast<bbt_nonleaf_page>(root)) {
    for (unsigned int i = 0; i < nonleaf->num_values(); ++i) {
      boost::shared_ptr<bbt_page> child = nonleaf->get_child_page(i);
      if (child->is_dirty()) write_bbt_pages(child);
    }
    m_pages_written.push_back(root);
    write_bbt_nonleaf_page(nonleaf);
  } else {
    m_pages_written.push_back(root);
    write_bbt_leaf_page(boost::static_pointer_cast<bbt_leaf_page>(root));
  }
}

template <typename T>
bool database_impl<T>::needs_commit() {
  lock_guard lock(m_context_mutex);
  return m_pending_data_blocks.size() > commit_threshold;
}

template <typename T>
void database_impl<T>::discard_changes() {
  lock_guard global(global_mutex());
  lock_guard lock(m_context_mutex);
  m_nbt_root = m_saved_nbt_root;
  m_bbt_root = m_saved_bbt_root;
  m_nbt_change_log.clear();
  m_bbt_change_log.clear();
  if (m_allocation_map && !m_parent) {
    // The trees go back to what the file holds: places noted for release by
    // a failed commit are still in use there, while the places given since
    // the last commit (blocks saved, pages of a failed commit) are named by
    // no header and are free again.
    m_allocation_map->cancel_deferred();
    for (const pending_data_block_map::value_type& pending : m_pending_data_blocks)
      m_allocation_map->free(pending.second->get_location(), disk_block_size(pending.second->get_disk_size()));
    for (const pending_subnode_block_map::value_type& pending : m_pending_subnode_blocks)
      m_allocation_map->free(pending.second->get_location(), disk_block_size(pending.second->get_disk_size()));
    for (unsigned long long place : m_unconfirmed_page_places) m_allocation_map->free(place, page_size);
  }
  m_unconfirmed_page_places.clear();
  m_pending_data_blocks.clear();
  m_pending_subnode_blocks.clear();
}

template <typename T>
void database_impl<T>::commit(bool force) {
  if (m_parent) {
    // A child context hands its changes to its parent, unless the parent
    // changed a node since this context last took its roots.
    lock_guard global(global_mutex());
    get_nbt_root();
    get_bbt_root();
    m_parent->get_nbt_root();
    m_parent->get_bbt_root();
    lock_guard lock(m_context_mutex);
    std::set<unsigned int> checked;
    bool conflict = false;
    for (const nbt_change_record& record : m_nbt_change_log) {
      if (!checked.insert(record.nid).second) continue;
      conflict = conflict || changed_in_parent(record, *m_parent, m_saved_nbt_root);
    }
    if (conflict) {
      m_nbt_root = m_saved_nbt_root;
      m_bbt_root = m_saved_bbt_root;
      m_nbt_change_log.clear();
      m_bbt_change_log.clear();
      throw node_save_error("some node(s) already modified.");
    }
    m_parent->apply_nbt_changes(m_nbt_change_log);
    m_parent->apply_bbt_changes(m_bbt_change_log);
    m_parent->merge_pending_data_blocks(m_pending_data_blocks);
    m_parent->merge_pending_subnode_blocks(m_pending_subnode_blocks);
    m_saved_nbt_root = m_nbt_root;
    m_saved_bbt_root = m_bbt_root;
    m_nbt_change_log.clear();
    m_bbt_change_log.clear();
    m_pending_data_blocks.clear();
    m_pending_subnode_blocks.clear();
    return;
  }
  {
    lock_guard lock(m_context_mutex);
    if (!force && m_pending_data_blocks.size() < commit_threshold) return;
  }
  get_nbt_root();
  get_bbt_root();
  lock_guard global(global_mutex());
  boost::shared_ptr<allocation_map> map = get_allocation_map();
  map->rebuild();

  {
    lock_guard lock(m_context_mutex);
    if (m_context_count < 2) {
      for (const unreferenced_block& block : unreferenced_blocks()) {
        remove_from_tree<unsigned long long, BBTLEAFENTRY_INFO>(m_bbt_root, block.bid, shared_from_this(),
                                                                ndb_capacities<T>::bbt_leaf_max_entries);
        m_pending_data_blocks.erase(block.bid);
        m_pending_subnode_blocks.erase(block.bid);
        map->defer_free(block.ib, disk_block_size(block.cb));
      }
    }
    place_dirty_pages<unsigned int, NBTLEAFENTRY_INFO>(m_nbt_root, *map, m_unconfirmed_page_places);
    place_dirty_pages<unsigned long long, BBTLEAFENTRY_INFO>(m_bbt_root, *map, m_unconfirmed_page_places);
  }

  // Every write from here to the header is held and issued in offset order
  // (file.h); the header's writes come after everything held before them.
  write_batch batch(*m_io.get_file());
  m_pages_written.clear();
  try {
    map->mark_invalid();
    write_nbt_pages(m_nbt_root);
    write_bbt_pages(m_bbt_root);
    write_pending_data_blocks();
    for (pending_subnode_block_map::value_type& pending : m_pending_subnode_blocks) write_subnode_block(pending.second);
    map->write_for_commit();
    m_io.get_file()->sync();
    // The in-memory header takes the new roots only once they are on disk.
    header_image<T> next = m_io.header();
    next.set_nbt_root(m_nbt_root->get_bref());
    next.set_bbt_root(m_bbt_root->get_bref());
    next.set_roots(map->valid_roots());
    write_header(next);
    m_io.get_file()->sync();
    m_io.header() = next;
  } catch (...) {
    // Held writes are dropped and issued ones may not have reached the disk:
    // everything this commit wrote is written again by the next one.
    for (const boost::shared_ptr<page>& written : m_pages_written) written->set_dirty(true);
    m_pages_written.clear();
    map->commit_failed();
    throw;
  }
  batch.end();
  m_pages_written.clear();
  m_unconfirmed_page_places.clear();
  map->commit_succeeded();

  lock_guard lock(m_context_mutex);
  m_nbt_change_log.clear();
  m_bbt_change_log.clear();
  m_pending_data_blocks.clear();
  m_pending_subnode_blocks.clear();
  // Every page is now as the file holds it: the trees are read again as they
  // are used, so that the memory they take does not grow with the file.
  if (m_context_count < 2) {
    m_nbt_root.reset();
    m_bbt_root.reset();
  }
}

// The blocks that changes since the last commit brought below 2 references,
// as the BBT holds them now: only a change lowers a count, so these are all
// the blocks a commit can find unreferenced, and the BBT is not walked.
template <typename T>
std::vector<typename database_impl<T>::unreferenced_block> database_impl<T>::unreferenced_blocks() {
  std::vector<unreferenced_block> found;
  std::set<unsigned long long> seen;
  for (const bbt_change_record& record : m_bbt_change_log) {
    if (record.entry.cRef >= 2 || !seen.insert(record.bid).second) continue;
    const BBTLEAFENTRY_INFO* now = find_in_tree<unsigned long long, BBTLEAFENTRY_INFO>(*m_bbt_root, record.bid);
    if (now && now->cRef < 2) found.push_back(unreferenced_block{now->ref.bid, now->ref.ib, now->cb});
  }
  return found;
}

#define PSTLIB_INSTANTIATE(T)                                                   \
  template void database_impl<T>::write_nbt_pages(boost::shared_ptr<nbt_page>&); \
  template void database_impl<T>::write_bbt_pages(boost::shared_ptr<bbt_page>&); \
  template bool database_impl<T>::needs_commit();                               \
  template std::vector<database_impl<T>::unreferenced_block> database_impl<T>::unreferenced_blocks(); \
  template void database_impl<T>::discard_changes();                            \
  template void database_impl<T>::commit(bool);

PSTLIB_INSTANTIATE(unsigned int)
PSTLIB_INSTANTIATE(unsigned long long)
#undef PSTLIB_INSTANTIATE

}  // namespace pstlib
