// Pending-block merges and child contexts.

#include <boost/pointer_cast.hpp>
#include <boost/thread/lock_guard.hpp>

#include "pst/ndb/database_impl.h"

namespace pstlib {

namespace {
// A child context starts from the in-memory roots of the context that makes it, and the merge
// methods add pending blocks to this context's own maps. Creating a child raises a count here and
// in each ancestor, and the child's destructor lowers them again. The context mutex guards the
// maps, the roots and the count.
typedef boost::lock_guard<boost::recursive_mutex> context_lock;
}

template <typename T>
void database_impl<T>::merge_pending_data_blocks(const pending_data_block_map& blocks) {
  context_lock lock(m_context_mutex);
  m_pending_data_blocks.insert(blocks.begin(), blocks.end());  // present ids keep their block
}

template <typename T>
void database_impl<T>::merge_pending_subnode_blocks(const pending_subnode_block_map& blocks) {
  context_lock lock(m_context_mutex);
  m_pending_subnode_blocks.insert(blocks.begin(), blocks.end());
}

template <typename T>
shared_db_ptr database_impl<T>::create_context() {
  // The root getters load their page on first use, so both root members are set before the child
  // is given them below.
  get_nbt_root();
  get_bbt_root();
  get_allocation_map();
  boost::shared_ptr<database_impl> self = boost::static_pointer_cast<database_impl>(shared_from_this());
  boost::shared_ptr<database_impl> child;
  {
    context_lock lock(m_context_mutex);
    child.reset(new database_impl(self, m_nbt_root, m_bbt_root, m_allocation_map));
  }
  // Counted only once the child exists: if its constructor threw, no destructor would run to take
  // this count back.
  add_context_ref();
  return child;
}

template <typename T>
void database_impl<T>::commit_context(const shared_db_ptr& context, bool force) {
  context->commit(force);
}

template <typename T>
void database_impl<T>::add_context_ref() {
  {
    context_lock lock(m_context_mutex);
    ++m_context_count;
  }
  // The walk up starts after this context's lock is dropped, so it does not hold one mutex while
  // taking the next. If a root at 1 makes a child it goes to 2; a grandchild then takes the child
  // to 2 and the root to 3.
  if (m_parent) m_parent->add_context_ref();
}

template <typename T>
void database_impl<T>::release_context_ref() {
  {
    context_lock lock(m_context_mutex);
    --m_context_count;
  }
  if (m_parent) m_parent->release_context_ref();
}

#define PSTLIB_INSTANTIATE(T)                                                                  \
  template void database_impl<T>::merge_pending_data_blocks(const pending_data_block_map&);   \
  template void database_impl<T>::merge_pending_subnode_blocks(const pending_subnode_block_map&); \
  template shared_db_ptr database_impl<T>::create_context();                                  \
  template void database_impl<T>::commit_context(const shared_db_ptr&, bool);                 \
  template void database_impl<T>::add_context_ref();                                          \
  template void database_impl<T>::release_context_ref();

PSTLIB_INSTANTIATE(unsigned int)
PSTLIB_INSTANTIATE(unsigned long long)
#undef PSTLIB_INSTANTIATE

}  // namespace pstlib
