/*
 * Keeps a tree in one array, where each inner node holds the maxima of its two children. A write
 * sets a leaf and recomputes its ancestors up to node 1, where a search starts its way down. The
 * two estimating methods end in such a write and ignore spans beyond the leaves.
 */
#include "pst/ndb/room_index.h"

#include <algorithm>

namespace pstlib {

void room_index::grow_to(std::size_t leaves) {
  std::size_t size = m_leaves == 0 ? 64 : m_leaves;
  while (size < leaves) size *= 2;
  if (size == m_leaves) return;
  // Leaf n sits at m_leaves + n, so growing from 64 to 128 moves leaf 3 from node 67 to node 131.
  // The leaves are saved before assign wipes them.
  std::vector<room> old_leaves(m_tree.begin() + static_cast<std::ptrdiff_t>(m_leaves), m_tree.end());
  m_leaves = size;
  m_tree.assign(2 * m_leaves, room{0, 0});
  std::copy(old_leaves.begin(), old_leaves.end(), m_tree.begin() + static_cast<std::ptrdiff_t>(m_leaves));
  for (std::size_t i = m_leaves - 1; i > 0; --i) {
    m_tree[i].longest_run = std::max(m_tree[2 * i].longest_run, m_tree[2 * i + 1].longest_run);
    m_tree[i].page_runs = std::max(m_tree[2 * i].page_runs, m_tree[2 * i + 1].page_runs);
  }
}

void room_index::set(std::size_t n, unsigned long long longest_run, unsigned long long page_runs) {
  if (n >= m_leaves) grow_to(n + 1);
  std::size_t i = m_leaves + n;
  m_tree[i] = room{longest_run, page_runs};
  for (i /= 2; i > 0; i /= 2) {
    m_tree[i].longest_run = std::max(m_tree[2 * i].longest_run, m_tree[2 * i + 1].longest_run);
    m_tree[i].page_runs = std::max(m_tree[2 * i].page_runs, m_tree[2 * i + 1].page_runs);
  }
}

void room_index::bound(std::size_t n, unsigned long long longest_run, unsigned long long page_runs) {
  if (n >= m_leaves) return;
  const room& now = m_tree[m_leaves + n];
  set(n, std::min(now.longest_run, longest_run), std::min(now.page_runs, page_runs));
}

void room_index::widen(std::size_t n, unsigned long long freed, unsigned long long free_slots) {
  if (n >= m_leaves) return;
  const room& now = m_tree[m_leaves + n];
  // The run the freed slots join: the longest on each side at most. A free
  // run of 8 aligned slots can appear in each byte the freed slots touch.
  const unsigned long long longest = std::min(free_slots, 2 * now.longest_run + freed);
  // Freeing 8 slots from slot 4 on touches two bytes; the estimate allows 8 / 8 + 2 = 3 more runs.
  const unsigned long long page_runs = std::min(free_slots / 8, now.page_runs + freed / 8 + 2);
  set(n, longest, page_runs);
}

bool room_index::lowest_with_room(unsigned long long need, bool page_aligned, std::size_t& n) const {
  if (m_leaves == 0 || !holds(m_tree[1], need, page_aligned)) return false;
  // A node that holds the request has a child that does, so trying the left one first ends at the
  // lowest span.
  std::size_t i = 1;
  while (i < m_leaves) i = holds(m_tree[2 * i], need, page_aligned) ? 2 * i : 2 * i + 1;
  n = i - m_leaves;
  return true;
}

void room_index::clear() {
  m_leaves = 0;
  m_tree.clear();
}

}  // namespace pstlib
