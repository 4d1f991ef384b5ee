#include "pst/ndb/crc.h"

namespace pstlib {

namespace {

const unsigned int crc_polynomial = 0xEDB88320;  // reflected CRC-32

// Eight tables for the slice-by-8 form: entries[k][b] is the CRC of byte b
// followed by k zero bytes, so eight input bytes are folded in per step.
struct crc_table {
  unsigned int entries[8][256];
  crc_table() {
    for (unsigned int i = 0; i < 256; ++i) {
      unsigned int c = i;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ crc_polynomial : c >> 1;
      entries[0][i] = c;
    }
    for (unsigned int i = 0; i < 256; ++i)
      for (int k = 1; k < 8; ++k) entries[k][i] = (entries[k - 1][i] >> 8) ^ entries[0][entries[k - 1][i] & 0xFF];
  }
};

const crc_table& table() {
  static const crc_table t;
  return t;
}

}  // namespace

unsigned int compute_crc(const unsigned char* bytes, std::size_t length) {
  const unsigned int(*t)[256] = table().entries;
  unsigned int crc = 0;
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    const unsigned int low = crc ^ (bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | static_cast<unsigned int>(bytes[i + 3]) << 24);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][bytes[i + 4]] ^ t[2][bytes[i + 5]] ^ t[1][bytes[i + 6]] ^ t[0][bytes[i + 7]];
  }
  for (; i < length; ++i) crc = t[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

}  // namespace pstlib
