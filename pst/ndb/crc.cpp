#include "pst/ndb/crc.h"

namespace pstlib {

namespace {

const unsigned int crc_polynomial = 0xEDB88320;  // reflected CRC-32

struct crc_table {
  unsigned int entries[256];
  crc_table() {
    for (unsigned int i = 0; i < 256; ++i) {
      unsigned int c = i;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ crc_polynomial : c >> 1;
      entries[i] = c;
    }
  }
};

const crc_table& table() {
  static const crc_table t;
  return t;
}

}  // namespace

unsigned int compute_crc(const unsigned char* bytes, std::size_t length) {
  const unsigned int* t = table().entries;
  unsigned int crc = 0;
  for (std::size_t i = 0; i < length; ++i) crc = t[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

}  // namespace pstlib
