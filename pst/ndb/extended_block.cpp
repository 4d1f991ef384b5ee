/*
 * Serves reads, writes, resizes and releases on the inner levels of a data tree, whose bytes lie
 * in the children. Byte ranges and page indexes are divided by the child's capacity, and the
 * pieces go down through get_child_holder, which fills empty slots on first use. Changes are
 * copy-on-write: a block with another owner copies itself, shares its children with the copy and
 * leaves the copy in the caller's holder. After write_raw or resize a caller must therefore go on
 * through the holder, not through an older pointer. Entries for blocks that leave the tree move on
 * to the block that stays.
 */
#include "pst/ndb/extended_block.h"

#include <algorithm>
#include <stdexcept>

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>
#include <boost/thread/lock_guard.hpp>

#include "pst/ndb/db_context.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/external_block.h"

namespace pstlib {

namespace {

// Rounds up, so a partly filled last child counts: with 100-byte children, 250 bytes need (250 +
// 99) / 100 = 3, and 0 bytes need none.
std::size_t children_for(std::size_t size, std::size_t child_max_size) {
  return (size + child_max_size - 1) / child_max_size;
}

}  // namespace

extended_block::extended_block(const boost::shared_ptr<db_context>& db, const BBTLEAFENTRY_INFO& info,
                               unsigned short level, const extended_geometry& geometry, std::size_t total_size,
                               const std::vector<unsigned long long>& child_bids)
    : data_block(db, info.ref.bid, info.ref.bid, info.ref.ib, info.cb, total_size),
      m_geometry(geometry),
      m_level(level),
      m_child_bids(child_bids),
      m_child_blocks(child_bids.size()) {}

extended_block::extended_block(const boost::shared_ptr<db_context>& db, unsigned short level,
                               const extended_geometry& geometry, const boost::shared_ptr<data_block>& child)
    : data_block(db, 0, 0, 0, 0, child->get_total_size()),
      m_geometry(geometry),
      m_level(level),
      m_child_bids(1, 0),
      m_child_blocks(1, child) {
  touch();
}

extended_block::extended_block(const boost::shared_ptr<db_context>& db, unsigned short level,
                               const extended_geometry& geometry, std::size_t size)
    : data_block(db, 0, 0, 0, 0, size),
      m_geometry(geometry),
      m_level(level),
      m_child_bids(children_for(size, geometry.child_max_size), 0),
      m_child_blocks(m_child_bids.size()) {
  touch();
}

// The child pointers are shared, not cloned, so a child held by both blocks has an extra owner and
// an extended child copies itself when either side writes to it. The registered id carries over
// while the own id starts at 0.
extended_block::extended_block(const extended_block& other, copy_tag)
    : data_block(other.get_db(), 0, other.get_registered_id(), 0, other.get_disk_size(), other.get_total_size()),
      m_geometry(other.m_geometry),
      m_level(other.m_level),
      m_child_bids(other.m_child_bids),
      m_child_blocks(other.m_child_blocks) {
  inherit_old_holders(other);
}

boost::shared_ptr<extended_block> extended_block::make_copy() const {
  return boost::make_shared<extended_block>(*this, copy_tag());
}

boost::shared_ptr<data_block> extended_block::private_copy() const {
  boost::shared_ptr<extended_block> copy = make_copy();
  copy->become_copy_beside(get_id());
  copy->touch();
  return copy;
}

// Returns a reference into m_child_blocks, so it is valid only until resize changes that vector.
// The lock covers the test and the fill of the slot and ends on return.
boost::shared_ptr<data_block>& extended_block::get_child_holder(std::size_t index) {
  boost::lock_guard<boost::recursive_mutex> guard(get_mutex());
  if (index >= m_child_blocks.size()) throw std::out_of_range("index >= m_child_blocks.size()");
  boost::shared_ptr<data_block>& slot = m_child_blocks[index];
  if (slot) return slot;
  boost::shared_ptr<db_context> db = get_db();
  if (m_child_bids[index] != 0) {
    boost::shared_ptr<data_block> child = db->read_data_block_by_id(db, m_child_bids[index]);
    // An XBLOCK holds external blocks, an XXBLOCK XBLOCKs; anything else in a
    // file would send reads past the geometry or round a cycle.
    const bool fits = m_level == 1
                          ? !child->is_internal()
                          : (boost::dynamic_pointer_cast<extended_block>(child) &&
                             boost::static_pointer_cast<extended_block>(child)->get_level() == 1);
    if (!fits) throw unexpected_block("nonsensical extended block child");
    slot = child;
  } else if (m_level == 1) {
    // A slot with neither block nor id gets a child of full capacity, even in last position;
    // resize trims the last one to its share.
    slot = db->create_external_block(db, m_geometry.child_max_size);
  } else {
    slot = db->create_extended_block(db, m_geometry.child_max_size);
  }
  return slot;
}

boost::shared_ptr<data_block> extended_block::get_child_block(std::size_t index) { return get_child_holder(index); }

unsigned long long extended_block::get_child_id(std::size_t index) const {
  return m_child_blocks[index] ? m_child_blocks[index]->get_id() : m_child_bids[index];
}

std::size_t extended_block::get_page_count() {
  const std::size_t page_bytes = m_geometry.child_max_size / m_geometry.child_page_count;
  return (get_total_size() + page_bytes - 1) / page_bytes;
}

// With 10 pages per child, page 23 is page 3 of child 2.
boost::shared_ptr<external_block> extended_block::get_page(std::size_t index) {
  return get_child_holder(index / m_geometry.child_page_count)->get_page(index % m_geometry.child_page_count);
}

std::size_t extended_block::read_raw(unsigned char* destination, std::size_t length, std::size_t offset) {
  const std::size_t n = bytes_from(length, offset);
  const std::size_t child_size = m_geometry.child_max_size;
  std::size_t done = 0;
  while (done < n) {
    const std::size_t within = offset % child_size;
    const std::size_t wanted = std::min(n - done, child_size - within);
    const std::size_t k = get_child_holder(offset / child_size)->read_raw(destination + done, wanted, within);
    // A child that delivers nothing would leave done unchanged and the loop would never end.
    if (k == 0) throw unexpected_block("data tree shorter than its total size");
    done += k;
    offset += k;
  }
  return n;
}

std::size_t extended_block::write_raw(const unsigned char* source, std::size_t length, std::size_t offset,
                                      boost::shared_ptr<data_block>& holder) {
  boost::shared_ptr<extended_block> self = shared_from_this();
  // self is one reference and the caller's holder another, so a third means that someone else
  // still uses this version. The copy's own call sees only two, the local pointer and its self,
  // and so writes in place.
  if (self.use_count() >= 3) {
    boost::shared_ptr<extended_block> copy = make_copy();
    copy->add_released(take_released());
    return copy->write_raw(source, length, offset, holder);
  }
  touch();
  const std::size_t n = bytes_from(length, offset);
  const std::size_t child_size = m_geometry.child_max_size;
  std::size_t done = 0;
  while (done < n) {
    const std::size_t within = offset % child_size;
    const std::size_t wanted = std::min(n - done, child_size - within);
    // Only a piece that starts on a child boundary and fills the child whole can skip the
    // zero-filled child; if the slot is already in use, the normal write below handles it.
    if (within == 0 && wanted == child_size && make_child_from(offset / child_size, source + done)) {
      done += wanted;
      offset += wanted;
      continue;
    }
    boost::shared_ptr<data_block>& slot = get_child_holder(offset / child_size);
    // The slot is both the child called and the holder it may replace, so a copied child lands in
    // this block. Keeping the child in a local shared_ptr here would add an owner and force a copy
    // on each write.
    const std::size_t k = slot->write_raw(source + done, wanted, within, slot);
    if (k == 0) throw unexpected_block("data tree shorter than its total size");
    done += k;
    offset += k;
  }
  holder = self;
  return n;
}

bool extended_block::make_child_from(std::size_t index, const unsigned char* bytes) {
  boost::lock_guard<boost::recursive_mutex> guard(get_mutex());
  if (m_level != 1 || m_child_blocks[index] || m_child_bids[index] != 0) return false;
  m_child_blocks[index] = boost::make_shared<external_block>(get_db(), m_geometry.child_max_size, bytes,
                                                             m_geometry.child_max_size);
  return true;
}

void extended_block::resize_child(std::size_t index, std::size_t size, bool may_collapse) {
  boost::shared_ptr<data_block>& slot = get_child_holder(index);
  slot->resize(size, slot, may_collapse);
}

// Lists this block first, then its pending releases, then its children's. A block with a
// registered holder of its own keeps it; held_by is only the fallback.
void extended_block::collect_released(std::vector<released_block>& list, unsigned long long held_by) {
  if (get_registered_id() != 0)
    list.push_back(released_block{get_registered_id(), get_registered_holder() ? get_registered_holder() : held_by});
  const std::vector<released_block> pending = take_released();
  list.insert(list.end(), pending.begin(), pending.end());
  for (std::size_t i = 0; i < m_child_blocks.size(); ++i) collect_released_child(i, list, old_version());
}

void extended_block::collect_released_child(std::size_t index, std::vector<released_block>& list,
                                            unsigned long long held_by) {
  if (!m_child_blocks[index]) {
    // No block and no id means that the child never reached the file, so there is nothing to
    // release.
    if (m_child_bids[index] == 0) return;
    // An external child on disk is released by its id alone; an XBLOCK
    // child is read so that its own children go with it.
    if (m_level == 1) {
      list.push_back(released_block{m_child_bids[index], held_by});
      return;
    }
  }
  get_child_holder(index)->collect_released(list, held_by);
}

std::size_t extended_block::resize(std::size_t size, boost::shared_ptr<data_block>& holder, bool may_collapse) {
  if (size > data_tree_max_size) throw can_not_resize("size > max_size");
  const std::size_t child_size = m_geometry.child_max_size;
  const std::size_t keep = std::min<std::size_t>(children_for(size, child_size), m_geometry.max_children);

  // Small enough for the first child alone: the child replaces this block.
  // Called through a second reference, so the child is copied, never changed
  // under this block's other holders.
  if (keep <= 1 && may_collapse && !m_child_blocks.empty()) {
    // The holder lets go of this block; keep it alive to the end.
    const boost::shared_ptr<extended_block> self = shared_from_this();
    // The first child's registered version stays this block's old version's,
    // which another node may still use.
    const boost::shared_ptr<data_block> first = get_child_block(0);
    if (first->get_registered_id() != 0 && first->get_registered_holder() == 0)
      first->set_registered_holder(old_version());
    const std::size_t result = first->resize(size, holder, true);
    // This block and the children after the first leave the tree.
    std::vector<released_block> released;
    if (get_registered_id() != 0) released.push_back(released_block{get_registered_id(), get_registered_holder()});
    const std::vector<released_block> pending = take_released();
    released.insert(released.end(), pending.begin(), pending.end());
    // Starts at 1 because the first child lives on in holder, which then takes over the whole
    // list.
    for (std::size_t i = 1; i < m_child_blocks.size(); ++i) collect_released_child(i, released, old_version());
    holder->add_released(released);
    return result;
  }

  boost::shared_ptr<extended_block> self = shared_from_this();
  if (self.use_count() >= 3) {
    // may_collapse passes through: an XXBLOCK's XBLOCK children keep their level.
    boost::shared_ptr<extended_block> copy = make_copy();
    copy->add_released(take_released());
    return copy->resize(size, holder, may_collapse);
  }
  touch();

  const std::size_t old = m_child_blocks.size();
  // Must run before the vectors shrink, since the dropped slots hold the only ids and pointers
  // from which the releases are gathered.
  if (keep < old) {
    std::vector<released_block> released;
    for (std::size_t i = keep; i < old; ++i) collect_released_child(i, released, old_version());
    add_released(released);
  }
  m_child_bids.resize(keep, 0);
  m_child_blocks.resize(keep);
  // The old last child may be partly filled and must become full once others follow it. With
  // 100-byte children, growing from 250 to 420 bytes fills child 2 to 100, leaves child 3 an empty
  // slot and gives child 4 the last 20.
  if (old < keep && old > 0) resize_child(old - 1, child_size, true);
  // The last child never takes more than its share, even when size is beyond
  // this level's maximum (the XXBLOCK above then takes the rest).
  if (keep > 0) resize_child(keep - 1, std::min(size - (keep - 1) * child_size, child_size), m_level == 1);

  if (get_max_size() < size) {
    // The wrapper takes its total size from this block, so the size must match the full children
    // before create_xxblock runs.
    set_total_size(get_max_size());
    if (m_level == 2) throw can_not_resize("size > max_size");
    // Grows into an XXBLOCK over this block; our reference goes first so the
    // wrapper's slot is this block's only owner.
    boost::shared_ptr<db_context> db = get_db();
    holder = db->create_xxblock(db, self);
    self.reset();
    // The wrapper's resize adds the remaining children. From the reset on, only the parameters and
    // locals are used here, as this block now belongs to the wrapper.
    return holder->resize(size, holder, true);
  }
  set_total_size(size);
  holder = self;
  return size;
}

}  // namespace pstlib
