/*
 * Checks that block encoding and decoding undo each other, that the cyclic method takes its key
 * from the bid, and that a block from a real store decodes to the expected header bytes. The
 * synthetic tests encode a fixed 512-byte pattern in place and compare it with a fresh copy. The
 * last test works on raw file bytes: from the header to the node B-tree, from there to the block
 * B-tree, and on to the block it decodes.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pst/ndb/encoding.h"
#include "pst/ndb/header.h"
#include "pst/ndb/little_endian.h"
#include "tests/pst/ndb/ndb_test_files.h"
#include "tests/support/test_paths.h"

namespace {

std::vector<unsigned char> every_byte() {
  // Since 7 is odd, each half of 256 bytes holds every byte value once; the added i >> 8 shifts
  // the second half by one, so v[0] is 0 but v[256] is 1.
  std::vector<unsigned char> v(512);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<unsigned char>(i * 7 + (i >> 8));
  return v;
}

TEST(Encoding, PermutationMapsZeroTo0x41) {
  std::vector<unsigned char> b = {0x00};
  pstlib::encode_block_data(pstlib::crypt_permute, 0, b.data(), b.size());
  EXPECT_EQ(b[0], 0x41);
}

TEST(Encoding, EveryMethodRoundTrips) {
  const unsigned long long bids[] = {0x4, 0x12345678, 0xFFFFFFFF0000ULL + 0x24};
  // 7 is no known method and must leave the data alone, just as 0 does.
  for (unsigned char crypt : {0, 1, 2, 7}) {
    for (unsigned long long bid : bids) {
      std::vector<unsigned char> data = every_byte();
      pstlib::encode_block_data(crypt, bid, data.data(), data.size());
      if (crypt == 1 || crypt == 2)
        EXPECT_NE(data, every_byte()) << int(crypt);
      else
        EXPECT_EQ(data, every_byte()) << int(crypt);
      pstlib::decode_block_data(crypt, bid, data.data(), data.size());
      EXPECT_EQ(data, every_byte()) << int(crypt) << " bid " << bid;
    }
  }
}

TEST(Encoding, CyclicIsKeyedByTheLow32BitsOfTheBid) {
  std::vector<unsigned char> a = every_byte(), b = every_byte(), c = every_byte();
  pstlib::encode_block_data(pstlib::crypt_cyclic, 0x100000024ULL, a.data(), a.size());
  pstlib::encode_block_data(pstlib::crypt_cyclic, 0x24, b.data(), b.size());
  pstlib::encode_block_data(pstlib::crypt_cyclic, 0x28, c.data(), c.size());
  EXPECT_EQ(a, b);
  EXPECT_NE(b, c);
  // Its own inverse: encoding twice restores the bytes.
  pstlib::encode_block_data(pstlib::crypt_cyclic, 0x24, b.data(), b.size());
  EXPECT_EQ(b, every_byte());
}

// Leaf entries of a Unicode B-tree, walked with the raw layout (24-byte
// nonleaf entries: key, bid, ib).
std::vector<std::vector<unsigned char>> leaf_entries(const std::string& path, unsigned long long ib, std::size_t size) {
  // Byte 488 of the page is its entry count and byte 491 its level, 0 for a leaf. Children are
  // visited from left to right, so leaf entries come out in page order; size applies to leaf
  // entries alone.
  std::vector<unsigned char> page = ndb_test::read_bytes(path, ib, 512);
  std::vector<std::vector<unsigned char>> out;
  for (int i = 0; i < page[488]; ++i) {
    if (page[491] == 0) {
      out.push_back(std::vector<unsigned char>(page.begin() + i * size, page.begin() + (i + 1) * size));
    } else {
      auto below = leaf_entries(path, pstlib::read_le<unsigned long long>(&page[i * 24 + 16]), size);
      out.insert(out.end(), below.begin(), below.end());
    }
  }
  return out;
}

// Outlook encodes its empty store with the permutation; decoding the message
// store's block must reveal a heap-on-node header (bSig 0xEC at byte 2,
// bClientSig 0xBC for a property context at byte 3).
TEST(Encoding, DecodesARealPermutedBlock) {
  REQUIRE_SHARED(path, "corpora/pst/outlook-empty.pst");
  std::vector<unsigned char> header = ndb_test::read_bytes(path, 0, 568);
  ASSERT_EQ(header[513], pstlib::crypt_permute);
  unsigned long long bid = 0, ib = 0, cb = 0;
  for (const auto& e : leaf_entries(path, pstlib::read_le<unsigned long long>(&header[224]), 32))
    if (pstlib::read_le<unsigned int>(&e[0]) == 0x21) bid = pstlib::read_le<unsigned long long>(&e[8]);
  for (const auto& e : leaf_entries(path, pstlib::read_le<unsigned long long>(&header[240]), 24))
    if (pstlib::read_le<unsigned long long>(&e[0]) == bid) {
      ib = pstlib::read_le<unsigned long long>(&e[8]);
      cb = pstlib::read_le<unsigned short>(&e[16]);
    }
  // ib is still 0 if no block entry matched the bid, and the read below would then decode the file
  // header.
  ASSERT_NE(ib, 0u);
  std::vector<unsigned char> data = ndb_test::read_bytes(path, ib, cb);
  pstlib::decode_block_data(pstlib::crypt_permute, bid, data.data(), data.size());
  EXPECT_EQ(data[2], 0xEC);
  EXPECT_EQ(data[3], 0xBC);
}

}  // namespace
