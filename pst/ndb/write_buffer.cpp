#include "pst/ndb/write_buffer.h"

#include <algorithm>
#include <iterator>

namespace pstlib {

namespace {

// A run is joined into one buffer only up to this size; a longer run is
// issued in pieces of about this size.
const std::size_t max_joined_run = 4 << 20;

}  // namespace

bool write_buffer::overlaps(unsigned long long offset, std::size_t size) const {
  if (size == 0 || m_ranges.empty()) return false;
  std::map<unsigned long long, std::vector<unsigned char>>::const_iterator after = m_ranges.lower_bound(offset);
  if (after != m_ranges.end() && after->first < offset + size) return true;
  if (after == m_ranges.begin()) return false;
  const std::map<unsigned long long, std::vector<unsigned char>>::const_iterator before = std::prev(after);
  return before->first + before->second.size() > offset;
}

void write_buffer::hold(const std::vector<unsigned char>& bytes, unsigned long long offset) {
  if (bytes.empty()) return;
  m_ranges[offset] = bytes;
  m_held_bytes += bytes.size();
}

void write_buffer::issue(const writer& write) {
  std::map<unsigned long long, std::vector<unsigned char>> ranges;
  ranges.swap(m_ranges);
  m_held_bytes = 0;
  std::vector<unsigned char>& run = m_run;
  run.clear();
  unsigned long long run_offset = 0;
  for (std::map<unsigned long long, std::vector<unsigned char>>::iterator it = ranges.begin(); it != ranges.end();) {
    std::map<unsigned long long, std::vector<unsigned char>>::iterator next = std::next(it);
    const bool joins_next = next != ranges.end() && next->first == it->first + it->second.size();
    if (run.empty() && !joins_next) {
      write(it->second.data(), it->second.size(), it->first);
    } else {
      if (run.empty()) run_offset = it->first;
      run.insert(run.end(), it->second.begin(), it->second.end());
      if (!joins_next || run.size() >= max_joined_run) {
        write(run.data(), run.size(), run_offset);
        run.clear();
      }
    }
    it = next;
  }
}

void write_buffer::clear() {
  m_ranges.clear();
  m_held_bytes = 0;
}

}  // namespace pstlib
