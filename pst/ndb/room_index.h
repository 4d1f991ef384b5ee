#pragma once

// Where the spans in memory have room: for each AMap page number, the longest
// run of free slots and the number of wholly free 512-byte-aligned runs of 8
// slots (where a B-tree page fits), kept in a tree of maxima so that the
// lowest span that holds a request is found in O(log spans) without scanning
// a bitmap. Spans not in memory count as having no room. The index never
// promises less than a span has; it may promise more (see bound).

#include <cstddef>
#include <vector>

namespace pstlib {

class room_index {
 public:
  room_index() : m_leaves(0) {}

  // Records the room of span n (growing the index as needed).
  void set(std::size_t n, unsigned long long longest_run, unsigned long long page_runs);
  // Lowers what span n is known to have to at most these: after an
  // allocation, whose exact effect on the runs is not measured. The index
  // may then promise a span more than it has; the caller measures such a
  // span when it fails and sets it.
  void bound(std::size_t n, unsigned long long longest_run, unsigned long long page_runs);
  // After freed slots were returned to span n: what it may have now, from
  // what the index holds, without measuring (a freed run joins at most the
  // runs on either side of it).
  void widen(std::size_t n, unsigned long long freed, unsigned long long free_slots);
  // The lowest span with a run of need free slots, or with a free aligned
  // run of 8 slots when page_aligned; false when no span in memory has one.
  bool lowest_with_room(unsigned long long need, bool page_aligned, std::size_t& n) const;
  // Every span back to no room (the AMap pages left memory).
  void clear();

 private:
  struct room {
    unsigned long long longest_run;
    unsigned long long page_runs;
  };
  static bool holds(const room& r, unsigned long long need, bool page_aligned) {
    return page_aligned ? r.page_runs != 0 : r.longest_run >= need;
  }
  void grow_to(std::size_t leaves);

  std::size_t m_leaves;      // a power of two, at least the spans recorded
  std::vector<room> m_tree;  // heap order: node i has children 2i and 2i + 1; leaves from m_leaves
};

}  // namespace pstlib
