#pragma once

// An XBLOCK (level 1, children are external blocks) or XXBLOCK (level 2,
// children are XBLOCKs) in memory. Every child but the last holds exactly
// child max size bytes; the last holds the rest. Children are loaded (or,
// for slots without an id, created zero-filled) on first use and kept.
// The on-disk layout is in extended_block_format.h.

#include <cstddef>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include "pst/ndb/data_block.h"
#include "pst/ndb/entries.h"

namespace pstlib {

// The shape of one level of a data tree in one file format.
struct extended_geometry {
  std::size_t child_max_size;     // bytes one child holds
  unsigned int child_page_count;  // external blocks one child covers
  unsigned int max_children;
};

class extended_block : public data_block, public boost::enable_shared_from_this<extended_block> {
 public:
  // From disk: the entry's bid, ib and cb, the stored level, total size and
  // child ids; children unloaded; clean.
  extended_block(const boost::shared_ptr<db_context>& db, const BBTLEAFENTRY_INFO& info, unsigned short level,
                 const extended_geometry& geometry, std::size_t total_size,
                 const std::vector<unsigned long long>& child_bids);
  // New over one child (which keeps its id 0 slot here until the save); touched.
  extended_block(const boost::shared_ptr<db_context>& db, unsigned short level, const extended_geometry& geometry,
                 const boost::shared_ptr<data_block>& child);
  // New for a size: that many bytes in unloaded, id-less children; touched.
  extended_block(const boost::shared_ptr<db_context>& db, unsigned short level, const extended_geometry& geometry,
                 std::size_t size);

  bool is_internal() const override { return true; }

  std::size_t read_raw(unsigned char* destination, std::size_t length, std::size_t offset) override;
  std::size_t write_raw(const unsigned char* source, std::size_t length, std::size_t offset,
                        boost::shared_ptr<data_block>& holder) override;
  std::size_t resize(std::size_t size, boost::shared_ptr<data_block>& holder, bool may_collapse) override;
  std::size_t get_page_count() override;
  boost::shared_ptr<external_block> get_page(std::size_t index) override;
  std::size_t get_max_size() const override { return m_geometry.max_children * m_geometry.child_max_size; }
  void collect_released(std::vector<released_block>& list, unsigned long long held_by) override;
  boost::shared_ptr<data_block> private_copy() const override;

  unsigned short get_level() const { return m_level; }
  const extended_geometry& get_geometry() const { return m_geometry; }
  std::size_t get_child_count() const { return m_child_bids.size(); }
  // The child at index, loaded or created when its slot is empty.
  // std::out_of_range "index >= m_child_blocks.size()" past the last child.
  boost::shared_ptr<data_block> get_child_block(std::size_t index);
  // The slot itself, as the holder of the child (loaded or created first).
  boost::shared_ptr<data_block>& get_child_holder(std::size_t index);
  // The id of child index: the loaded child's current id, else the stored one.
  unsigned long long get_child_id(std::size_t index) const;
  // Whether child index is in memory; one that is not is as the file holds it.
  bool is_child_loaded(std::size_t index) const { return static_cast<bool>(m_child_blocks[index]); }
  // The save records the ids of the children it registered.
  void set_child_id(std::size_t index, unsigned long long bid) { m_child_bids[index] = bid; }

 private:
  struct copy_tag {};

 public:
  // The copy-on-write copy: same database, cb, registered bid, level, size and
  // child ids, sharing the children; bid 0, ib 0, clean.
  extended_block(const extended_block& other, copy_tag);

 private:
  boost::shared_ptr<extended_block> make_copy() const;
  void resize_child(std::size_t index, std::size_t size, bool may_collapse);
  // An XBLOCK's child that was never made nor written, and that a write
  // fills whole, is made from the written bytes at once instead of zeros
  // that the write then replaces; false when the slot is not such a child.
  bool make_child_from(std::size_t index, const unsigned char* bytes);
  // collect_released for the child at index, which leaves the tree.
  void collect_released_child(std::size_t index, std::vector<released_block>& list, unsigned long long held_by);

  extended_geometry m_geometry;
  unsigned short m_level;                                     // 1 XBLOCK, 2 XXBLOCK
  std::vector<unsigned long long> m_child_bids;               // 0 for a child without an id yet
  std::vector<boost::shared_ptr<data_block>> m_child_blocks;  // as long as m_child_bids; null until needed
};

}  // namespace pstlib
