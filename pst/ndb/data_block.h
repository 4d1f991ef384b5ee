#pragma once

// A node's data in memory: one external block, or an XBLOCK over external
// blocks, or an XXBLOCK over XBLOCKs ([MS-PST] 2.2.2.8.3). Reads go down to
// the external blocks; writes and resizes are copy-on-write and store the
// block that now carries the data into a holder the caller owns (a node's
// data-block member or an extended block's child slot).
//
// Counting references: a block is owned by its holder, and after a save also
// by the database's queue of blocks waiting for the commit. An operation
// called with a use count of 3 or more (its own reference included) works on
// a copy, so call it through the holder itself, not a local copy of it.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "pst/ndb/block.h"
#include "pst/ndb/little_endian.h"

namespace pstlib {

// lcbTotal of an XBLOCK or XXBLOCK is 32-bit: no data tree may hold more.
const unsigned long long data_tree_max_size = 0xFFFFFFFFull;

class data_block : public block {
 public:
  std::size_t get_total_size() const { return m_total_size; }

  // Copies min(length, total size - offset) bytes at offset; returns the count.
  virtual std::size_t read_raw(unsigned char* destination, std::size_t length, std::size_t offset) = 0;
  // Writes min(length, total size - offset) bytes at offset, never growing the
  // block; holder receives the block that carries the data.
  virtual std::size_t write_raw(const unsigned char* source, std::size_t length, std::size_t offset,
                                boost::shared_ptr<data_block>& holder) = 0;
  // Makes the data size bytes long (new bytes zero); holder receives the block
  // that now represents the data: this one, a copy, a new XBLOCK or XXBLOCK
  // above it, or (may_collapse) its first child. can_not_resize "size > max_size"
  // beyond what the format can hold.
  virtual std::size_t resize(std::size_t size, boost::shared_ptr<data_block>& holder, bool may_collapse) = 0;
  // Pages are the external blocks of the data, 8176 (Unicode) or 8180 (ANSI) bytes each.
  virtual std::size_t get_page_count() = 0;
  virtual boost::shared_ptr<external_block> get_page(std::size_t index) = 0;
  virtual std::size_t get_max_size() const = 0;
  // A copy of this block for one holder alone, touched: the same bytes (an
  // extended block's copy shares the children) under a fresh id, beside this
  // block, which its other holders keep. The save walk gives it to a holder
  // whose block has as many references as the BBT can count.
  virtual boost::shared_ptr<data_block> private_copy() const = 0;
  // For a block dropped from its tree: its registered id (held by the old
  // version held_by), its pending releases and those of its subtree
  // (children on disk are read for it).
  virtual void collect_released(std::vector<released_block>& list, unsigned long long held_by) = 0;

  // Byte access. An empty buffer gives 0; an offset at or past the total size
  // raises std::out_of_range "offset >= size()". Reads may return fewer bytes
  // than the buffer holds when the data ends first.
  std::size_t read(std::vector<unsigned char>& buffer, unsigned int offset);
  std::size_t write(const std::vector<unsigned char>& buffer, unsigned int offset,
                    boost::shared_ptr<data_block>& holder);

  // Fixed-size values at offset, copied byte for byte in file order
  // (integers little-endian). Besides "offset >= size()", a value that would
  // end past the data raises std::out_of_range "sizeof(T) + offset >= size()".
  template <typename T>
  T read(unsigned int offset) {
    unsigned char bytes[sizeof(T)];
    check_value_range(offset, sizeof(T));
    read_raw(bytes, sizeof(T), offset);
    return from_bytes<T>(bytes);
  }
  template <typename T>
  void write(const T& value, unsigned int offset, boost::shared_ptr<data_block>& holder) {
    unsigned char bytes[sizeof(T)];
    check_value_range(offset, sizeof(T));
    to_bytes(value, bytes);
    write_raw(bytes, sizeof(T), offset, holder);
  }
  unsigned short read_ushort(unsigned int offset) { return read<unsigned short>(offset); }
  // The heap-on-node headers (HNHDR, HNBITMAPHDR), laid out byte for byte.
  template <typename Header>
  Header read_heap_header(unsigned int offset) {
    return read<Header>(offset);
  }
  template <typename Header>
  void write_heap_header(const Header& header, unsigned int offset, boost::shared_ptr<data_block>& holder) {
    write(header, offset, holder);
  }
  template <typename Header>
  Header read_heap_bitmap_header(unsigned int offset) {
    return read<Header>(offset);
  }
  template <typename Header>
  void write_heap_bitmap_header(const Header& header, unsigned int offset, boost::shared_ptr<data_block>& holder) {
    write(header, offset, holder);
  }

 protected:
  data_block(const boost::shared_ptr<db_context>& db, unsigned long long bid, unsigned long long registered_bid,
             unsigned long long ib, unsigned short cb, std::size_t total_size)
      : block(db, bid, registered_bid, ib, cb), m_total_size(total_size) {}
  void set_total_size(std::size_t size) { m_total_size = size; }
  // The byte count read_raw and write_raw may move at offset.
  std::size_t bytes_from(std::size_t length, std::size_t offset) const {
    return offset < m_total_size ? std::min(length, m_total_size - offset) : 0;
  }

 private:
  void check_value_range(unsigned int offset, std::size_t size) const {
    if (offset >= m_total_size) throw std::out_of_range("offset >= size()");
    if (m_total_size < offset + size) throw std::out_of_range("sizeof(T) + offset >= size()");
  }
  template <typename T>
  static typename std::enable_if<std::is_integral<T>::value, T>::type from_bytes(const unsigned char* bytes) {
    return static_cast<T>(read_le<typename std::make_unsigned<T>::type>(bytes));
  }
  template <typename T>
  static typename std::enable_if<!std::is_integral<T>::value, T>::type from_bytes(const unsigned char* bytes) {
    static_assert(std::is_trivially_copyable<T>::value, "values are copied byte for byte");
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }
  template <typename T>
  static typename std::enable_if<std::is_integral<T>::value>::type to_bytes(const T& value, unsigned char* bytes) {
    write_le<typename std::make_unsigned<T>::type>(bytes, static_cast<typename std::make_unsigned<T>::type>(value));
  }
  template <typename T>
  static typename std::enable_if<!std::is_integral<T>::value>::type to_bytes(const T& value, unsigned char* bytes) {
    static_assert(std::is_trivially_copyable<T>::value, "values are copied byte for byte");
    std::memcpy(bytes, &value, sizeof(T));
  }

  std::size_t m_total_size;  // data bytes held by the block and its subtree
};

}  // namespace pstlib
