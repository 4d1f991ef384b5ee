/*
 * Exercises block storage on real files in both PST formats: how a payload is padded to its size
 * on disk, what the trailer holds, and which reads are refused. Each file test creates an empty
 * PST, writes blocks through the disk object and reads them back through the same object. Reads
 * return the whole unit, payload still encoded and trailer included, so the tests pick fields out
 * by offset and decode the payload themselves.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pst/ndb/block_trailer.h"
#include "pst/ndb/crc.h"
#include "pst/ndb/disk_io.h"
#include "pst/ndb/encoding.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/little_endian.h"
#include "tests/pst/ndb/ndb_test_files.h"
#include "tests/support/test_paths.h"

namespace {

// The template argument selects the format: 32-bit ids for ANSI, 64-bit for Unicode.
typedef pstlib::disk_io<unsigned int> ansi_io;
typedef pstlib::disk_io<unsigned long long> unicode_io;

TEST(BlockIo, DiskSizes) {
  struct Case {
    // Payload plus trailer (12 bytes in ANSI, 16 in Unicode) is rounded up to a multiple of 64.
    // With 52 bytes, ANSI needs exactly 64, while Unicode needs 68 and so takes 128.
    unsigned long long cb, ansi, unicode;
  } cases[] = {{0, 64, 64}, {48, 64, 64}, {52, 64, 128}, {53, 128, 128}, {8176, 8192, 8192}, {8180, 8192, 8256}};
  for (const Case& c : cases) {
    EXPECT_EQ(ansi_io::disk_block_size(c.cb), c.ansi) << c.cb;
    EXPECT_EQ(unicode_io::disk_block_size(c.cb), c.unicode) << c.cb;
  }
}

template <typename IO>
std::string read_error(IO& io, const pstlib::BBTLEAFENTRY_INFO& e) {
  // Turns the outcome into text, so accepted and refused reads can share one table of
  // expectations.
  try {
    io.read_raw_block(e);
  } catch (const std::exception& ex) {
    return ex.what();
  }
  return "";
}

// Written data comes back encoded by the file's method, under a trailer that
// names cb, signature, CRC of the stored bytes and bid.
TEST(BlockIo, WriteThenReadBothFormatsAndMethods) {
  std::string dir = test_support::OutputDir("ndb/block_rw");
  std::vector<unsigned char> data(300);
  // The values wrap after 255, so 300 bytes put every byte value through the encoding.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i);
  for (unsigned char crypt : {0, 1, 2}) {
    std::string a = ndb_test::make_empty(dir, "a" + std::to_string(crypt) + ".bin", pstlib::pst_format_ansi, crypt);
    std::string u = ndb_test::make_empty(dir, "u" + std::to_string(crypt) + ".bin", pstlib::pst_format_unicode, crypt);
    pstlib::BBTLEAFENTRY_INFO entry = {{0x48, 0x8000}, 300, 2};
    pstlib::BBTLEAFENTRY_INFO internal = {{0x4A, 0x9000}, 300, 2};
    ansi_io aio(a);
    unicode_io uio(u);
    aio.write_block(entry.ref.bid, entry.ref.ib, data, true);
    uio.write_block(entry.ref.bid, entry.ref.ib, data, true);
    uio.write_block(internal.ref.bid, internal.ref.ib, data, false);

    std::vector<unsigned char> unit = uio.read_raw_block(entry);
    ASSERT_EQ(unit.size(), 320u);
    std::vector<unsigned char> stored(unit.begin(), unit.begin() + 300);
    // The CRC covers the encoded bytes, so it must be compared before the next step decodes them
    // in place.
    EXPECT_EQ(pstlib::read_le<unsigned int>(&unit[320 - 12]), pstlib::compute_crc(stored));
    pstlib::decode_block_data(crypt, entry.ref.bid, stored.data(), stored.size());
    EXPECT_EQ(stored, data) << int(crypt);
    // In Unicode the trailer starts at 320 - 16 = 304, which leaves four padding bytes after the
    // payload; they must be zero.
    EXPECT_EQ(std::vector<unsigned char>(unit.begin() + 300, unit.begin() + 304), std::vector<unsigned char>(4, 0));

    std::vector<unsigned char> raw = uio.read_raw_block(internal);
    EXPECT_EQ(std::vector<unsigned char>(raw.begin(), raw.begin() + 300), data);  // internal blocks are never encoded

    std::vector<unsigned char> aunit = aio.read_raw_block(entry);
    ASSERT_EQ(aunit.size(), 320u);
    EXPECT_EQ(pstlib::read_le<unsigned short>(&aunit[320 - 12]), 300u);
    // ANSI keeps the bid before the CRC, the reverse of the Unicode trailer.
    EXPECT_EQ(pstlib::read_le<unsigned int>(&aunit[320 - 8]), 0x48u);
    std::vector<unsigned char> astored(aunit.begin(), aunit.begin() + 300);
    EXPECT_EQ(pstlib::read_le<unsigned int>(&aunit[320 - 4]), pstlib::compute_crc(astored));
  }
}

TEST(BlockIo, ReadChecks) {
  std::string dir = test_support::OutputDir("ndb/block_checks");
  std::string path = ndb_test::make_empty(dir, "checks.bin", pstlib::pst_format_unicode);
  const unsigned long long eof = 0x42400;
  unicode_io io(path);
  // 100 + 16 rounds up to 128, so this block ends exactly at eof.
  io.write_block(0x48, eof - 128, std::vector<unsigned char>(100, 7), true);
  struct Case {
    pstlib::BBTLEAFENTRY_INFO entry;
    const char* expected;
  } cases[] = {
      {{{0x48, eof - 128}, 100, 2}, ""},
      {{{0x48, eof - 128}, 8177, 2}, "nonsensical block size"},
      {{{0x48, eof - 64}, 100, 2}, "nonsensical block location; past eof"},
      {{{0x48, 0xFFFFFFFFFFFFFFC0ULL}, 100, 2}, "nonsensical block location; past eof"},
      {{{0x4C, eof - 128}, 100, 2}, "wrong block id"},
      {{{0x48, eof - 128}, 99, 2}, "wrong block size"},
  };
  // Size 99 also occupies 128 bytes, so only the trailer's count exposes it. The huge offset plus
  // 128 wraps round to 64, so a plain end-of-block sum would seem to lie inside the file.
  for (const Case& c : cases) EXPECT_EQ(read_error(io, c.entry), c.expected) << c.expected;
  // A block written at one place and looked for at another fails on its signature.
  io.write_block(0x50, 0x10000, std::vector<unsigned char>(10, 1), true);
  std::vector<unsigned char> moved(64);
  // The copy takes the trailer along, so its id, size and CRC still match; only the signature
  // depends on the location.
  io.read(moved, 0x10000);
  io.write(moved, 0x10040);
  pstlib::BBTLEAFENTRY_INFO elsewhere = {{0x50, 0x10040}, 10, 2};
  EXPECT_EQ(read_error(io, elsewhere), "block sig mismatch");
  EXPECT_THROW(io.write_block(0x54, 0x11000, std::vector<unsigned char>(8177), true), pstlib::unexpected_block);
}

TEST(BlockIo, AnsiAcceptsItsLargerBlocks) {
  std::string dir = test_support::OutputDir("ndb/block_ansi_max");
  std::string path = ndb_test::make_empty(dir, "max.bin", pstlib::pst_format_ansi);
  ansi_io io(path);
  io.write_block(0x48, 0x10000, std::vector<unsigned char>(8180, 3), true);
  pstlib::BBTLEAFENTRY_INFO entry = {{0x48, 0x10000}, 8180, 2};
  EXPECT_EQ(io.read_raw_block(entry).size(), 8192u);
  // One byte more no longer fits 8192 with the 12-byte trailer.
  entry.cb = 8181;
  EXPECT_EQ(read_error(io, entry), "nonsensical block size");
}

}  // namespace
