#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "pst/ndb/crc.h"

namespace {

// zlib inverts its register on entry and on exit; starting it from all ones
// and inverting the result gives a CRC with start 0 and no final inversion.
unsigned int zlib_oracle(const std::vector<unsigned char>& bytes) {
  static const unsigned char none = 0;  // zlib answers 0 for a null buffer
  const unsigned char* data = bytes.empty() ? &none : bytes.data();
  uLong r = crc32(0xFFFFFFFFUL, data, static_cast<uInt>(bytes.size()));
  return static_cast<unsigned int>(~r & 0xFFFFFFFFUL);
}

TEST(Crc, MatchesZlibOnVariedInputs) {
  std::string text = "123456789";
  std::vector<unsigned char> big(8176);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 31 + 7);
  const std::vector<std::vector<unsigned char>> inputs = {
      {}, {0x00}, {0x01}, {0xFF, 0xFF, 0xFF, 0xFF}, std::vector<unsigned char>(text.begin(), text.end()), big};
  for (const auto& in : inputs) EXPECT_EQ(pstlib::compute_crc(in), zlib_oracle(in)) << "length " << in.size();
}

TEST(Crc, EmptyInputIsZeroAndOneByteUsesTheStandardTable) {
  EXPECT_EQ(pstlib::compute_crc(std::vector<unsigned char>{}), 0u);
  // Start 0, byte 1: T[1], the table's first non-zero entry.
  EXPECT_EQ(pstlib::compute_crc(std::vector<unsigned char>{0x01}), 0x77073096u);
}

}  // namespace
