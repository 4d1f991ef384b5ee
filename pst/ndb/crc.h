#pragma once

// The [MS-PST] 5.3 CRC: the reflected CRC-32 (polynomial 0xEDB88320) with
// start value 0 and no final inversion. Guards the header, pages and blocks,
// and hashes named-property names.

#include <cstddef>
#include <vector>

namespace pstlib {

unsigned int compute_crc(const unsigned char* bytes, std::size_t length);
inline unsigned int compute_crc(const std::vector<unsigned char>& bytes) {
  return compute_crc(bytes.data(), bytes.size());
}

}  // namespace pstlib
