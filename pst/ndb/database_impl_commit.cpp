// Commit: everything changed in memory reaches the file, so that a failure at
// any write leaves the file as the last commit left it.
//
// Order of a commit of a database opened from a file:
//  1. blocks nobody references (cRef below 2) leave the BBT; their places,
//     and the old places of every changed B-tree page, are only noted;
//  2. every changed B-tree page gets a new place (nothing is written yet; an
//     ANSI file that would grow past 4 GiB fails here);
//  3. fAMapValid 0 on disk; pages (children first), then the pending blocks,
//     written to their new places, none of which the file's header uses;
//  4. the noted places are freed, the map pages and density list written,
//     the file flushed to disk;
//  5. the header with the new roots, id counters and fAMapValid 2, flushed:
//     the one write that switches the file to the new state.
// A failure before 5 leaves the old header, which names only places that
// were not written; the next commit rebuilds nothing it need not, since the
// maps in memory still describe the file.

#include <set>
#include <stdexcept>

#include <boost/thread/lock_guard.hpp>

#include "pst/ndb/allocation_map.h"
#include "pst/ndb/btree_page.h"
#include "pst/ndb/capacities.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/empty_tree_root.h"
#include "pst/ndb/file.h"
#include "pst/ndb/global_mutex.h"

namespace pstlib {

namespace {

typedef boost::lock_guard<boost::recursive_mutex> lock_guard;

// Pending data blocks from which a commit without force proceeds.
const std::size_t commit_threshold = 10000;

struct unreferenced_block {
  unsigned long long bid;
  unsigned long long ib;
  unsigned short cb;
};

void collect_unreferenced(const boost::shared_ptr<bbt_page>& page, std::vector<unreferenced_block>& found) {
  if (const bbt_nonleaf_page* nonleaf = dynamic_cast<const bbt_nonleaf_page*>(page.get())) {
    for (unsigned int i = 0; i < nonleaf->num_values(); ++i) collect_unreferenced(nonleaf->get_child_page(i), found);
    return;
  }
  const bbt_leaf_page& leaf = dynamic_cast<const bbt_leaf_page&>(*page);
  for (unsigned int i = 0; i < leaf.num_values(); ++i) {
    const BBTLEAFENTRY_INFO& entry = leaf.get_value(i);
    if (entry.cRef < 2) found.push_back(unreferenced_block{entry.ref.bid, entry.ref.ib, entry.cb});
  }
}

// Gives every dirty page of the tree a new place, children first, and
// records it in the parent's entry; the page's old place stays in use until
// a header without it is on disk.
template <typename K, typename V>
void place_dirty_pages(const boost::shared_ptr<bt_page<K, V>>& page, allocation_map& map) {
  if (!page->is_dirty()) return;
  if (bt_nonleaf_page<K, V>* nonleaf = dynamic_cast<bt_nonleaf_page<K, V>*>(page.get())) {
    for (unsigned int i = 0; i < nonleaf->num_values(); ++i) {
      const boost::shared_ptr<bt_page<K, V>>& child = nonleaf->get_child_page(i);
      if (!child->is_dirty()) continue;
      place_dirty_pages<K, V>(child, map);
      nonleaf->set_child_location(i, child->get_location());
    }
  }
  map.defer_free(page->get_location(), page_size);
  page->set_location(map.allocate(page_size, true));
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

// The page writers mark a page clean before they write it; a page whose
// write failed stays dirty, so that a later commit writes it after all.
template <typename F>
void written_or_still_dirty(page& p, const F& write) {
  try {
    write();
  } catch (...) {
    p.set_dirty(true);
    throw;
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
    written_or_still_dirty(*root, [&] { write_nbt_nonleaf_page(nonleaf); });
  } else {
    written_or_still_dirty(*root, [&] { write_nbt_leaf_page(boost::static_pointer_cast<nbt_leaf_page>(root)); });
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
    written_or_still_dirty(*root, [&] { write_bbt_nonleaf_page(nonleaf); });
  } else {
    written_or_still_dirty(*root, [&] { write_bbt_leaf_page(boost::static_pointer_cast<bbt_leaf_page>(root)); });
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
  m_pending_data_blocks.clear();
  m_pending_subnode_blocks.clear();
  // The trees go back to what the file holds: places noted for release by a
  // failed commit are still in use there.
  if (m_allocation_map) m_allocation_map->cancel_deferred();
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
      std::vector<unreferenced_block> unreferenced;
      collect_unreferenced(m_bbt_root, unreferenced);
      for (const unreferenced_block& block : unreferenced) {
        m_bbt_root = m_bbt_root->remove(block.bid);
        if (!m_bbt_root)
          m_bbt_root = make_empty_tree_root<unsigned long long, BBTLEAFENTRY_INFO>(
              shared_from_this(), ndb_capacities<T>::bbt_leaf_max_entries);
        m_pending_data_blocks.erase(block.bid);
        m_pending_subnode_blocks.erase(block.bid);
        map->defer_free(block.ib, disk_block_size(block.cb));
      }
    }
    place_dirty_pages<unsigned int, NBTLEAFENTRY_INFO>(m_nbt_root, *map);
    place_dirty_pages<unsigned long long, BBTLEAFENTRY_INFO>(m_bbt_root, *map);
  }

  map->mark_invalid();
  write_nbt_pages(m_nbt_root);
  write_bbt_pages(m_bbt_root);
  for (pending_data_block_map::value_type& pending : m_pending_data_blocks) write_data_block(pending.second);
  for (pending_subnode_block_map::value_type& pending : m_pending_subnode_blocks) write_subnode_block(pending.second);

  map->release_deferred();
  try {
    map->commit(false);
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
    map->undo_release();
    throw;
  }
  map->keep_release();
  map->note_valid_on_disk();

  lock_guard lock(m_context_mutex);
  m_nbt_change_log.clear();
  m_bbt_change_log.clear();
  m_pending_data_blocks.clear();
  m_pending_subnode_blocks.clear();
}

#define PSTLIB_INSTANTIATE(T)                                                   \
  template void database_impl<T>::write_nbt_pages(boost::shared_ptr<nbt_page>&); \
  template void database_impl<T>::write_bbt_pages(boost::shared_ptr<bbt_page>&); \
  template bool database_impl<T>::needs_commit();                               \
  template void database_impl<T>::discard_changes();                            \
  template void database_impl<T>::commit(bool);

PSTLIB_INSTANTIATE(unsigned int)
PSTLIB_INSTANTIATE(unsigned long long)
#undef PSTLIB_INSTANTIATE

}  // namespace pstlib
