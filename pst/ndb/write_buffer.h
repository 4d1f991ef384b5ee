#pragma once

// Writes held in memory until they are issued: byte ranges by file offset,
// none overlapping another. Issuing them in offset order with adjacent
// ranges gathered into one write turns the many small, scattered writes of a
// commit (pages, blocks, map pages) into a few long, ascending ones.

#include <cstddef>
#include <map>
#include <vector>

#include <sys/uio.h>

#include <boost/function.hpp>

namespace pstlib {

class write_buffer {
 public:
  // Writes the count parts, size bytes in all, one after the other from
  // offset (the file's write, which may throw).
  typedef boost::function<void(const iovec* parts, std::size_t count, std::size_t size, unsigned long long offset)>
      writer;

  write_buffer() : m_held_bytes(0) {}
  write_buffer(const write_buffer&) = delete;
  write_buffer& operator=(const write_buffer&) = delete;

  // Whether any held range shares a byte with [offset, offset + size).
  bool overlaps(unsigned long long offset, std::size_t size) const;
  // Holds bytes (taken over, not copied) for offset.
  // REQUIRES: !overlaps(offset, bytes.size()).
  void hold(std::vector<unsigned char>&& bytes, unsigned long long offset);

  std::size_t held_bytes() const { return m_held_bytes; }
  bool empty() const { return m_ranges.empty(); }
  // The bytes from the lowest held offset to the end of the highest range
  // ([0, 0) when empty).
  unsigned long long first_offset() const;
  unsigned long long end_offset() const;
  // Exchanges what the two buffers hold.
  void swap(write_buffer& other);

  // Issues every held range through write, in increasing offset order, each
  // run of adjacent ranges as one write. The buffer is empty afterwards, also
  // when a write throws (what was not issued then is dropped).
  void issue(const writer& write);
  // Drops every held range unissued.
  void clear();

 private:
  std::map<unsigned long long, std::vector<unsigned char>> m_ranges;  // offset -> bytes
  std::size_t m_held_bytes;
  std::vector<iovec> m_run;  // the parts of the run being gathered, kept between issues
};

}  // namespace pstlib
