#pragma once

// [MS-PST] 5.5 signature of a page or block trailer, from its location and id;
// only the low 32 bits of each matter.

namespace pstlib {

inline unsigned short compute_signature(unsigned long long ib, unsigned long long bid) {
  unsigned int x = static_cast<unsigned int>(ib) ^ static_cast<unsigned int>(bid);
  return static_cast<unsigned short>((x ^ (x >> 16)) & 0xFFFF);
}

}  // namespace pstlib
