// Deleting a node: its NBT entry goes, and each block it used loses one
// reference. A block whose last user this was releases its children in turn
// (the children of a data tree, the subnodes' trees of a subnode tree), so a
// tree shared with another node through take_blocks stays whole for it.

#include <boost/function.hpp>
#include <boost/pointer_cast.hpp>
#include <boost/thread/lock_guard.hpp>

#include "pst/ndb/capacities.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/empty_tree_root.h"
#include "pst/ndb/extended_block.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/subnode_block.h"

namespace pstlib {

namespace {

typedef boost::lock_guard<boost::recursive_mutex> context_lock;

typedef boost::function<boost::shared_ptr<block>(unsigned long long)> block_reader;

void release_block(db_context& db, const block_reader& read, unsigned long long bid) {
  if (bid == 0) return;
  BBTLEAFENTRY_INFO entry = {BREF{bid, 0}, 0, 2};
  bbt_change_batch batch(1, db.make_bbt_refcount_change(entry, true));
  const bool last_user = batch.front().op == change_modify && batch.front().entry.cRef < 2;
  // Read before the change: a block placed since the last commit leaves the
  // BBT as soon as its last user goes.
  const boost::shared_ptr<block> released = last_user && bid_is_internal(bid) ? read(bid) : boost::shared_ptr<block>();
  db.apply_bbt_changes(batch);
  if (!released) return;
  if (boost::shared_ptr<extended_block> extended = boost::dynamic_pointer_cast<extended_block>(released)) {
    for (std::size_t i = 0; i < extended->get_child_count(); ++i) release_block(db, read, extended->get_child_id(i));
  } else if (boost::shared_ptr<subnode_leaf_block> leaf = boost::dynamic_pointer_cast<subnode_leaf_block>(released)) {
    for (unsigned int i = 0; i < leaf->num_values(); ++i) {
      release_block(db, read, leaf->get_value(i).bidData);
      release_block(db, read, leaf->get_value(i).bidSub);
    }
  } else if (boost::shared_ptr<subnode_nonleaf_block> nonleaf =
                 boost::dynamic_pointer_cast<subnode_nonleaf_block>(released)) {
    for (unsigned int i = 0; i < nonleaf->num_values(); ++i) release_block(db, read, nonleaf->get_child_id(i));
  }
}

}  // namespace

template <typename T>
void database_impl<T>::delete_node(unsigned int nid) {
  const NBTLEAFENTRY_INFO entry = lookup_node_info(nid);
  const shared_db_ptr self = shared_from_this();
  // Subnode blocks saved since the last commit are not in the file yet.
  const block_reader read = [this, &self](unsigned long long bid) -> boost::shared_ptr<block> {
    context_lock lock(m_context_mutex);
    pending_subnode_block_map::const_iterator pending = m_pending_subnode_blocks.find(bid);
    if (pending != m_pending_subnode_blocks.end()) return pending->second;
    return read_block_by_id(self, bid);
  };
  release_block(*this, read, entry.bidData);
  release_block(*this, read, entry.bidSub);
  context_lock lock(m_context_mutex);
  m_nbt_change_log.push_back(make_nbt_change(entry, true));
  remove_from_tree<unsigned int, NBTLEAFENTRY_INFO>(m_nbt_root, nid, self, ndb_capacities<T>::nbt_leaf_max_entries);
}

#define PSTLIB_INSTANTIATE(T) template void database_impl<T>::delete_node(unsigned int);

PSTLIB_INSTANTIATE(unsigned int)
PSTLIB_INSTANTIATE(unsigned long long)
#undef PSTLIB_INSTANTIATE

}  // namespace pstlib
