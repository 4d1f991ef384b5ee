/*
 * Bounds-checked vector access to a block's data, handed on to the virtual read_raw and write_raw.
 */
#include "pst/ndb/data_block.h"

namespace pstlib {

std::size_t data_block::read(std::vector<unsigned char>& buffer, unsigned int offset) {
  // Tested before the offset, so an empty buffer never throws, even past the end.
  if (buffer.empty()) return 0;
  if (offset >= get_total_size()) throw std::out_of_range("offset >= size()");
  return read_raw(buffer.data(), buffer.size(), offset);
}

std::size_t data_block::write(const std::vector<unsigned char>& buffer, unsigned int offset,
                              boost::shared_ptr<data_block>& holder) {
  if (buffer.empty()) return 0;
  if (offset >= get_total_size()) throw std::out_of_range("offset >= size()");
  // Bytes past the end are dropped: 8 bytes at offset 6 of 10 store 4.
  return write_raw(buffer.data(), buffer.size(), offset, holder);
}

}  // namespace pstlib
