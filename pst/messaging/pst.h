#pragma once

// One open PST store: its node database and the message store's property
// context (node 0x21, [MS-PST] 2.4.3), opened on first need. The output side
// names a new store through that bag; whoever commits the database saves the
// bag's node first, so that the name is never left behind in memory. In the
// same way a commit first saves the folders whose saves it holds, so that every
// message it writes is listed in its folder's tables with its current values.

#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "pst/ltp/property_bag.h"
#include "pst/ndb/db_context.h"

namespace pstlib {

class folder;

class pst {
 public:
  // REQUIRES: db is an open database.
  explicit pst(const shared_db_ptr& db) : m_db(db) {}
  pst(const pst&) = delete;
  pst& operator=(const pst&) = delete;

  const shared_db_ptr& get_db() const { return m_db; }

  // The message store's property bag, opened over node 0x21 on the first call.
  const boost::shared_ptr<property_bag>& get_store_bag();
  bool has_store_bag() const { return static_cast<bool>(m_store_bag); }

  // Holds the folder's saves (folder::hold_saves) until release_folder_saves;
  // every commit meanwhile saves it first.
  void hold_folder_saves(const boost::shared_ptr<folder>& held);
  // Ends the hold and forgets the folder; saves nothing.
  void release_folder_saves(const boost::shared_ptr<folder>& held);

  // Saves every held folder still alive and the node of the message store's
  // bag when it was opened, then commits the database with force.
  void commit();

 private:
  shared_db_ptr m_db;
  boost::shared_ptr<property_bag> m_store_bag;  // empty until first needed
  std::vector<boost::weak_ptr<folder>> m_held_folders;  // kept alive by others
};

}  // namespace pstlib
