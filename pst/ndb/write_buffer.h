#pragma once

// Writes held in memory until they are issued: byte ranges by file offset,
// none overlapping another. Issuing them in offset order with adjacent
// ranges joined turns the many small, scattered writes of a commit (pages,
// blocks, map pages) into a few long, ascending ones.

#include <cstddef>
#include <map>
#include <vector>

#include <boost/function.hpp>

namespace pstlib {

class write_buffer {
 public:
  // Writes size bytes at offset (the file's write, which may throw).
  typedef boost::function<void(const unsigned char* bytes, std::size_t size, unsigned long long offset)> writer;

  write_buffer() : m_held_bytes(0) {}
  write_buffer(const write_buffer&) = delete;
  write_buffer& operator=(const write_buffer&) = delete;

  // Whether any held range shares a byte with [offset, offset + size).
  bool overlaps(unsigned long long offset, std::size_t size) const;
  // Holds bytes for offset. REQUIRES: !overlaps(offset, bytes.size()).
  void hold(const std::vector<unsigned char>& bytes, unsigned long long offset);

  std::size_t held_bytes() const { return m_held_bytes; }
  bool empty() const { return m_ranges.empty(); }

  // Issues every held range through write, in increasing offset order, each
  // run of adjacent ranges as one write. The buffer is empty afterwards, also
  // when a write throws (what was not issued then is dropped).
  void issue(const writer& write);
  // Drops every held range unissued.
  void clear();

 private:
  std::map<unsigned long long, std::vector<unsigned char>> m_ranges;  // offset -> bytes
  std::size_t m_held_bytes;
  // Where adjacent ranges are joined; kept between issues, as a buffer this
  // large is mapped afresh (page by page) each time it is allocated.
  std::vector<unsigned char> m_run;
};

}  // namespace pstlib
