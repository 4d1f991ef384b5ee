/*
 * Reads a value as bytes from one of two sources, fixed by the constructor: a heap item or a
 * subnode's data. The length is asked of the source each time it is needed, so the read position
 * is the only state that changes. Reads advance it by the count copied, and seeks move it within
 * the length.
 */
#include "pst/ltp/hnid_stream_device.h"

#include <algorithm>
#include <vector>

#include "pst/ltp/node_data.h"

namespace pstlib {

hnid_stream_device::hnid_stream_device(const heap_ptr& heap, heap_id id)
    : m_is_subnode(false), m_heap(heap), m_id(id) {}

hnid_stream_device::hnid_stream_device(const node& subnode) : m_is_subnode(true), m_subnode(subnode) {}

unsigned long long hnid_stream_device::length() const {
  if (m_is_subnode) return node_data_size(*m_subnode);
  return m_heap->size(m_id);
}

std::streamsize hnid_stream_device::read(char* destination, std::streamsize count) {
  if (count <= 0) return 0;
  if (m_is_subnode) {
    const std::size_t copied = node_data_read_some(*m_subnode, static_cast<std::size_t>(m_position),
                                                   reinterpret_cast<unsigned char*>(destination),
                                                   static_cast<std::size_t>(count));
    if (copied == 0) return -1;
    m_position += copied;
    return static_cast<std::streamsize>(copied);
  }
  if (m_id == 0) return -1;
  // Past the end the remainder is taken as 0, since the unsigned subtraction would wrap. With size
  // 10 and position 8, a count of 5 gives n = 2, and the next call returns -1.
  const unsigned long long size = m_heap->size(m_id);
  const unsigned long long n = std::min<unsigned long long>(static_cast<unsigned long long>(count),
                                                            size > m_position ? size - m_position : 0);
  if (n == 0) return -1;
  // heap_impl::read fills its whole buffer, so the buffer is cut to n first.
  std::vector<unsigned char> bytes(static_cast<std::size_t>(n));
  m_heap->read(bytes, m_id, static_cast<std::size_t>(m_position));
  std::copy(bytes.begin(), bytes.end(), destination);
  m_position += n;
  return static_cast<std::streamsize>(n);
}

std::streampos hnid_stream_device::seek(boost::iostreams::stream_offset offset, std::ios_base::seekdir direction) {
  const long long end = static_cast<long long>(length());
  long long base = 0;
  if (direction == std::ios_base::cur)
    base = static_cast<long long>(m_position);
  else if (direction == std::ios_base::end)
    base = end;
  long long target = base + offset;
  if (target < 0) target = 0;
  if (target > end) target = end;
  m_position = static_cast<unsigned long long>(target);
  return std::streampos(static_cast<std::streamoff>(target));
}

}  // namespace pstlib
