#pragma once

// The in-memory base of every block: data blocks (external, XBLOCK, XXBLOCK)
// and subnode blocks (SLBLOCK, SIBLOCK). A block carries two ids: bid, its
// current id, and the registered bid under which the BBT knows it (or knew the
// version it replaces). They differ exactly when the block changed since it
// was last registered. A changed block never overwrites its old place: touch
// gives it a fresh id and no place, and the save releases the old id.

#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <boost/weak_ptr.hpp>

#include "pst/ndb/ndb_fwd.h"

namespace pstlib {

// An old block version to release, and the old version that holds it: 0 when
// only the tree being saved held it, held_by_other_holder when another node
// keeps it for sure, else an id whose release it follows.
struct released_block {
  unsigned long long bid;
  unsigned long long held_by;
};
const unsigned long long held_by_other_holder = ~0ull;

class block {
 public:
  virtual ~block() {}
  block(const block&) = delete;
  block& operator=(const block&) = delete;

  // True for XBLOCK, XXBLOCK, SLBLOCK and SIBLOCK: their ids carry the internal bit.
  virtual bool is_internal() const = 0;

  // The first modification: dirty, no place (ib 0, cb 0), a fresh id; the old
  // id becomes the registered one. Later calls do nothing, except on a block
  // taken over from another node before its first save (dirty but still with
  // a place): that one is still the other node's block on disk, so it too gets
  // a fresh id and no place.
  void touch();

  unsigned long long get_id() const { return m_bid; }
  unsigned long long get_registered_id() const { return m_registered_bid; }
  unsigned long long get_location() const { return m_ib; }
  unsigned short get_disk_size() const { return m_cb; }
  bool is_dirty() const { return m_dirty; }

  // Used by the save walks and the block writers.
  void set_registered_id(unsigned long long bid) { m_registered_bid = bid; }
  void set_location(unsigned long long ib) { m_ib = ib; }
  void set_disk_size(unsigned short cb) { m_cb = cb; }
  void set_dirty(bool dirty) { m_dirty = dirty; }

  // The owning database; boost::bad_weak_ptr once it is gone.
  boost::shared_ptr<db_context> get_db() const { return boost::shared_ptr<db_context>(m_db); }

  // Old versions that changes dropped from the tree at or below this block
  // (a shrink, a collapse, an emptied child); the next save releases each
  // once, unless the version that holds it is still another holder's. A
  // copy-on-write copy takes the list over.
  void add_released(const released_block& r) { m_released.push_back(r); }
  void add_released(const std::vector<released_block>& list) {
    m_released.insert(m_released.end(), list.begin(), list.end());
  }
  bool has_released() const { return !m_released.empty(); }
  std::vector<released_block> take_released() {
    std::vector<released_block> list;
    list.swap(m_released);
    return list;
  }

  // The old version whose blocks this block's old children are: the
  // registered id, held_by_other_holder for a block taken over from another
  // node (that node keeps it), 0 for a block new since the last save.
  unsigned long long old_version() const {
    if (m_registered_bid != 0) return m_registered_bid;
    return taken_over_id() != 0 ? held_by_other_holder : 0;
  }
  // The old version of a former parent that holds the registered version
  // (set when a collapse lifts this block out of its parent); 0 = the
  // current holder's own reference.
  unsigned long long get_registered_holder() const { return m_registered_holder; }
  void set_registered_holder(unsigned long long bid) { m_registered_holder = bid; }
  // The id of the other node's block this one was taken over from and then
  // changed before a save (0 for none): that node still uses it.
  unsigned long long taken_over_id() const {
    if (m_registered_bid != 0) return 0;
    if (m_taken_over_bid != 0) return m_taken_over_bid;
    return m_dirty && m_ib != 0 ? m_bid : 0;
  }
  // A copy-on-write copy: the same old version and old holders as other.
  void inherit_old_holders(const block& other) {
    m_registered_holder = other.m_registered_holder;
    m_taken_over_bid = other.taken_over_id();
  }
  // Once registered the block is its holder's alone.
  void forget_old_holders() {
    m_registered_holder = 0;
    m_taken_over_bid = 0;
  }
  // Makes this copy a new block beside bid, which other holders keep: it
  // replaces nothing (no registered id), and what it shares with bid (the
  // children) counts as shared with another holder. Then touch gives it a
  // fresh id.
  void become_copy_beside(unsigned long long bid) {
    m_registered_bid = 0;
    m_registered_holder = 0;
    m_taken_over_bid = bid;
  }

 protected:
  // registered bid = bid for a block read from disk, the copied block's for a copy.
  block(const boost::shared_ptr<db_context>& db, unsigned long long bid, unsigned long long registered_bid,
        unsigned long long ib, unsigned short cb);
  // Guards touch and the lazy loading of children.
  boost::recursive_mutex& get_mutex() const { return m_mutex; }

 private:
  bool m_dirty;
  unsigned short m_cb;                  // stored byte count; 0 until written after a change
  unsigned long long m_bid;             // 0 for a block that never had an id
  unsigned long long m_registered_bid;  // 0 for a block new since the last save
  unsigned long long m_ib;              // file offset; 0 = no place yet
  boost::weak_ptr<db_context> m_db;
  unsigned long long m_registered_holder;  // see get_registered_holder
  unsigned long long m_taken_over_bid;     // see taken_over_id
  std::vector<released_block> m_released;  // to be released at the next save
  mutable boost::recursive_mutex m_mutex;
};

}  // namespace pstlib
