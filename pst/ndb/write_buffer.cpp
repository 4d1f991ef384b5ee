/*
 * Collects byte ranges in a map ordered by offset and passes them to a writer as ascending,
 * gathered writes. Callers must test overlaps before hold, since hold itself checks nothing; the
 * neighbour test in overlaps and the joining in issue both rely on disjoint ranges.
 */
#include "pst/ndb/write_buffer.h"

#include <iterator>
#include <utility>

namespace pstlib {

namespace {

// A run is gathered into one write only up to this size; a longer run is
// issued in pieces of about this size.
const std::size_t max_joined_run = 4 << 20;

}  // namespace

// Only two neighbours matter: the first range at or after offset, and the one before it. With
// [100, 110) held, a query at 105 is caught by the second test, one at 110 by neither.
bool write_buffer::overlaps(unsigned long long offset, std::size_t size) const {
  if (size == 0 || m_ranges.empty()) return false;
  std::map<unsigned long long, std::vector<unsigned char>>::const_iterator after = m_ranges.lower_bound(offset);
  if (after != m_ranges.end() && after->first < offset + size) return true;
  if (after == m_ranges.begin()) return false;
  const std::map<unsigned long long, std::vector<unsigned char>>::const_iterator before = std::prev(after);
  return before->first + before->second.size() > offset;
}

void write_buffer::hold(std::vector<unsigned char>&& bytes, unsigned long long offset) {
  if (bytes.empty()) return;
  m_held_bytes += bytes.size();
  m_ranges[offset] = std::move(bytes);
}

void write_buffer::issue(const writer& write) {
  std::map<unsigned long long, std::vector<unsigned char>> ranges;
  ranges.swap(m_ranges);
  m_held_bytes = 0;
  // A write that threw in an earlier call leaves parts here that point into freed ranges.
  m_run.clear();
  std::size_t run_size = 0;
  unsigned long long run_offset = 0;
  for (std::map<unsigned long long, std::vector<unsigned char>>::iterator it = ranges.begin(); it != ranges.end();) {
    std::map<unsigned long long, std::vector<unsigned char>>::iterator next = std::next(it);
    const bool joins_next = next != ranges.end() && next->first == it->first + it->second.size();
    if (m_run.empty()) run_offset = it->first;
    m_run.push_back(iovec{it->second.data(), it->second.size()});
    run_size += it->second.size();
    // The size is tested after a range is added, so adjacent ranges of 3, 3 and 3 MiB go out as 6
    // and then 3.
    if (!joins_next || run_size >= max_joined_run) {
      write(m_run.data(), m_run.size(), run_size, run_offset);
      m_run.clear();
      run_size = 0;
    }
    it = next;
  }
}

unsigned long long write_buffer::first_offset() const { return m_ranges.empty() ? 0 : m_ranges.begin()->first; }

unsigned long long write_buffer::end_offset() const {
  return m_ranges.empty() ? 0 : m_ranges.rbegin()->first + m_ranges.rbegin()->second.size();
}

void write_buffer::swap(write_buffer& other) {
  m_ranges.swap(other.m_ranges);
  std::swap(m_held_bytes, other.m_held_bytes);
}

void write_buffer::clear() {
  m_ranges.clear();
  m_held_bytes = 0;
}

}  // namespace pstlib
