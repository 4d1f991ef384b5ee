/*
 * Opens the message store's bag on demand and gathers unsaved state ahead of a database commit.
 * Folders with held saves sit in a list of weak pointers; commit saves those still alive, then the
 * store bag's node, and the database last, since a later save would miss that commit.
 */
#include "pst/messaging/pst.h"

#include <algorithm>

#include "pst/messaging/folder.h"
#include "pst/ndb/node.h"

namespace pstlib {

namespace {

const unsigned int nid_message_store = 0x21;

}  // namespace

const boost::shared_ptr<property_bag>& pst::get_store_bag() {
  if (!m_store_bag) m_store_bag.reset(new property_bag(m_db->lookup_node(nid_message_store)));
  return m_store_bag;
}

void pst::hold_folder_saves(const boost::shared_ptr<folder>& held) {
  held->hold_saves(true);
  // A folder held twice keeps one entry, so commit saves it once.
  for (const boost::weak_ptr<folder>& entry : m_held_folders)
    if (entry.lock() == held) return;
  m_held_folders.push_back(held);
}

void pst::release_folder_saves(const boost::shared_ptr<folder>& held) {
  held->hold_saves(false);
  m_held_folders.erase(std::remove_if(m_held_folders.begin(), m_held_folders.end(),
                                      [&held](const boost::weak_ptr<folder>& entry) {
                                        // Expired entries go out along with the released folder.
                                        const boost::shared_ptr<folder> alive = entry.lock();
                                        return !alive || alive == held;
                                      }),
                       m_held_folders.end());
}

void pst::commit() {
  std::vector<boost::weak_ptr<folder>> alive;
  for (const boost::weak_ptr<folder>& entry : m_held_folders)
    if (const boost::shared_ptr<folder> held = entry.lock()) {
      held->save();
      alive.push_back(entry);
    }
  m_held_folders.swap(alive);
  if (m_store_bag) m_store_bag->get_node()->save();
  m_db->commit(true);
}

}  // namespace pstlib
