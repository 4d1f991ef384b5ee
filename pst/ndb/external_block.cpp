/*
 * Holds one page of data bytes and changes it by copy-on-write. A write or resize first counts the
 * owners of the block: if it is shared, a copy takes the change, otherwise the block is touched
 * and changed in place. Either way the caller's holder ends up pointing at the block that carries
 * the result, so callers must go on through holder. A resize beyond one page puts an extended
 * block over this one.
 */
#include "pst/ndb/external_block.h"

#include <algorithm>
#include <cstring>

#include <boost/make_shared.hpp>

#include "pst/ndb/db_context.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/extended_block.h"

namespace pstlib {

external_block::external_block(const boost::shared_ptr<db_context>& db, const BBTLEAFENTRY_INFO& info,
                               std::size_t max_size, const std::vector<unsigned char>& data)
    : data_block(db, info.ref.bid, info.ref.bid, info.ref.ib, info.cb, data.size()),
      m_max_size(max_size),
      m_data(data) {}

// The base starts with id 0 and registered id 0; touch then makes the block dirty and gives it its
// id.
external_block::external_block(const boost::shared_ptr<db_context>& db, std::size_t max_size, std::size_t size)
    : data_block(db, 0, 0, 0, 0, size), m_max_size(max_size), m_data(size, 0) {
  touch();
}

external_block::external_block(const boost::shared_ptr<db_context>& db, std::size_t max_size,
                               const unsigned char* bytes, std::size_t size)
    : data_block(db, 0, 0, 0, 0, size), m_max_size(max_size), m_data(bytes, bytes + size) {
  touch();
}

// Keeps the registered id although its own id is 0, so that collect_released on the copy still
// reports the stored block it replaces.
external_block::external_block(const external_block& other, copy_tag)
    : data_block(other.get_db(), 0, other.get_registered_id(), 0, other.get_disk_size(), other.get_total_size()),
      m_max_size(other.m_max_size),
      m_data(other.m_data) {
  inherit_old_holders(other);
}

boost::shared_ptr<external_block> external_block::make_copy() const {
  return boost::make_shared<external_block>(*this, copy_tag());
}

// Unlike the copies made in write_raw and resize, this one does not take over the pending released
// blocks, which stay with the original.
boost::shared_ptr<data_block> external_block::private_copy() const {
  boost::shared_ptr<external_block> copy = make_copy();
  copy->become_copy_beside(get_id());
  copy->touch();
  return copy;
}

std::size_t external_block::read_raw(unsigned char* destination, std::size_t length, std::size_t offset) {
  const std::size_t n = bytes_from(length, offset);
  // With nothing to copy, m_data must not be indexed: it may be empty.
  if (n != 0) std::memcpy(destination, &m_data[offset], n);
  return n;
}

std::size_t external_block::write_raw(const unsigned char* source, std::size_t length, std::size_t offset,
                                      boost::shared_ptr<data_block>& holder) {
  boost::shared_ptr<external_block> self = shared_from_this();
  // Here self is one owner and the caller's holder another, so 2 means unshared and a third owner
  // forces a copy. The copy has only its local pointer and its own self, so the repeated call
  // writes in place.
  if (self.use_count() >= 3) {
    boost::shared_ptr<external_block> copy = make_copy();
    copy->add_released(take_released());
    return copy->write_raw(source, length, offset, holder);
  }
  touch();
  const std::size_t n = bytes_from(length, offset);
  if (n != 0) std::memcpy(&m_data[offset], source, n);
  holder = self;
  return n;
}

std::size_t external_block::resize(std::size_t size, boost::shared_ptr<data_block>& holder, bool may_collapse) {
  // Checked before anything is touched, so a refused size leaves the block as it was.
  if (size > data_tree_max_size) throw can_not_resize("size > max_size");
  boost::shared_ptr<external_block> self = shared_from_this();
  if (self.use_count() >= 3) {
    boost::shared_ptr<external_block> copy = make_copy();
    copy->add_released(take_released());
    return copy->resize(size, holder, may_collapse);
  }
  touch();
  // Takes only what fits one page, zero-filling new bytes. Growing a Unicode page to 10000 bytes
  // fills it to 8176 here, and the wrapper's resize below provides the other 1824.
  m_data.resize(std::min(m_max_size, size), 0);
  set_total_size(m_data.size());
  if (m_max_size < size) {
    // Grows into an XBLOCK over this block. Our own reference goes first so
    // that the wrapper's slot is this block's only owner.
    boost::shared_ptr<db_context> db = get_db();
    holder = db->create_xblock(db, self);
    self.reset();
    return holder->resize(size, holder, true);
  }
  holder = self;
  return size;
}

// Reports the registered block, if there is one, under its registered holder, or under held_by
// when that is 0, followed by the pending released blocks.
void external_block::collect_released(std::vector<released_block>& list, unsigned long long held_by) {
  if (get_registered_id() != 0)
    list.push_back(released_block{get_registered_id(), get_registered_holder() ? get_registered_holder() : held_by});
  const std::vector<released_block> pending = take_released();
  list.insert(list.end(), pending.begin(), pending.end());
}

// The returned pointer counts as an owner: while a caller keeps it beside the holder, write_raw
// and resize work on a copy.
boost::shared_ptr<external_block> external_block::get_page(std::size_t index) {
  if (index > 0) throw std::out_of_range("index > 0");
  return shared_from_this();
}

}  // namespace pstlib
