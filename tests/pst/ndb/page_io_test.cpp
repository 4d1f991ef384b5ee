/*
 * Tests the page layer of a PST file, `disk_io`, in its ANSI and Unicode forms. Each test makes an
 * empty file, then reads and writes pages through `disk_io`, or patches and inspects the stored
 * bytes by path to get at what the class would not write or report itself. A page is 512 bytes:
 * data first, then a trailer whose layout differs between the formats. Objects that write are
 * closed by an inner scope or as temporaries before the bytes are touched by path, and a new
 * object then reads the result.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pst/ndb/crc.h"
#include "pst/ndb/disk_io.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/little_endian.h"
#include "pst/ndb/page_trailer.h"
#include "pst/ndb/signature.h"
#include "tests/pst/ndb/ndb_test_files.h"
#include "tests/support/test_paths.h"

namespace {

typedef pstlib::disk_io<unsigned int> ansi_io;
typedef pstlib::disk_io<unsigned long long> unicode_io;

const unsigned long long file_eof = 0x42400;  // an empty file: one span

// Turns the outcome of a read into a string, so that a table can list success and failure alike:
// the exception's text, or "" when the page was accepted.
template <typename IO>
std::string read_error(IO& io, const pstlib::BREF& ref) {
  try {
    io.read_raw_page(ref);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(PageIo, AMapPageWithEqualIdAndLocationHasSignatureZero) {
  std::string dir = test_support::OutputDir("ndb/page_amap");
  for (auto format : {pstlib::pst_format_ansi, pstlib::pst_format_unicode}) {
    std::string path = ndb_test::make_empty(dir, format == pstlib::pst_format_ansi ? "a.pst" : "u.pst", format);
    // The id and the location are the same number here, which is how map pages are addressed and
    // what makes their signature zero.
    pstlib::BREF amap = {0x4400, 0x4400};
    if (format == pstlib::pst_format_ansi) {
      ansi_io io(path);
      EXPECT_EQ(read_error(io, amap), "");
      // An AMap bit stands for 64 bytes, so the first byte covers 8 * 64 = 512 bytes, the AMap
      // page itself, which must be marked as in use.
      EXPECT_EQ(io.read_amap_bitmap(amap)[0], 0xFF);
    } else {
      unicode_io io(path);
      EXPECT_EQ(read_error(io, amap), "");
      EXPECT_EQ(io.read_amap_bitmap(amap)[0], 0xFF);
    }
  }
}

TEST(PageIo, ChecksInOrder) {
  std::string dir = test_support::OutputDir("ndb/page_checks");
  std::string path = ndb_test::make_empty(dir, "checks.bin", pstlib::pst_format_unicode);
  {
    unicode_io io(path);
    // A signed page at the very end of the file, then damaged copies of it.
    pstlib::BREF last = {0x77, file_eof - 512};
    io.write_page(last, pstlib::page_type_bbt, std::vector<unsigned char>(496, 0x11), true);
    // The last argument is false, so this page gets a stored signature of 0 while its type and id
    // stay valid. Only the signature check can then refuse it.
    pstlib::BREF sig = {0x79, file_eof - 1024};
    io.write_page(sig, pstlib::page_type_bbt, std::vector<unsigned char>(496, 0x11), false);
  }
  // The Unicode trailer starts at byte 496 with the type and its repeat. The page's id is set at
  // byte 504 to the one the table asks for, so that a wrong id cannot be the reason for the
  // refusal.
  ndb_test::write_bytes(path, file_eof - 1536 + 496, {0x80, 0x81});  // ptype != ptypeRepeat
  ndb_test::write_bytes(path, file_eof - 1536 + 504, {0x7B});        // and its trailer bid
  unicode_io io(path);
  // Order matters in two rows. At file_eof - 511 the page is misaligned and also ends one byte
  // past the end, and the end of file is reported. At 0xFFFFFFFFFFFFFE00 adding 512 gives 0 in 64
  // bits, so a plain sum compared with the file size would let it through. Later code uses rows 6
  // and 7 by index, so new rows belong at the end.
  struct Case {
    pstlib::BREF ref;
    const char* expected;
  } cases[] = {
      {{0x77, file_eof - 512}, ""},
      {{0x77, file_eof - 511}, "nonsensical page location; past eof"},  // past eof tested before alignment
      {{0x77, file_eof}, "nonsensical page location; past eof"},
      {{0x77, 0xFFFFFFFFFFFFFE00ULL}, "nonsensical page location; past eof"},  // no wrap-around
      {{0x77, 0x4401}, "nonsensical page location; not sector aligned"},
      {{0x78, file_eof - 512}, "wrong page id"},
      {{0x7B, file_eof - 1536}, "ptype != ptype repeat?"},
      {{0x79, file_eof - 1024}, "page sig mismatch"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_error(io, c.ref), c.expected) << std::hex << c.ref.ib;
  // Row 7 is the unsigned page. The exception must carry both signatures as well as the place and
  // id, and the computed one is not zero because 0x79 and the location differ.
  try {
    io.read_raw_page(cases[7].ref);
  } catch (const pstlib::sig_mismatch& e) {
    EXPECT_EQ(e.location(), file_eof - 1024);
    EXPECT_EQ(e.id(), 0x79u);
    EXPECT_EQ(e.stored(), 0u);
    EXPECT_NE(e.computed(), 0u);
  }
  EXPECT_THROW(io.read_raw_page(cases[6].ref), pstlib::database_corrupt);
}

TEST(PageIo, WrongCrcIsNotCheckedOnRead) {
  std::string dir = test_support::OutputDir("ndb/page_crc");
  std::string path = ndb_test::make_empty(dir, "crc.bin", pstlib::pst_format_ansi);
  // In the ANSI trailer the CRC is the last four bytes, at 508. Overwriting it must not make the
  // read fail.
  ndb_test::write_bytes(path, 0x4400 + 508, {0, 0, 0, 0});
  ansi_io io(path);
  pstlib::BREF amap = {0x4400, 0x4400};
  EXPECT_EQ(read_error(io, amap), "");
}

TEST(PageIo, WriteChecksLocationAndSize) {
  std::string dir = test_support::OutputDir("ndb/page_write");
  std::string path = ndb_test::make_empty(dir, "write.bin", pstlib::pst_format_unicode);
  unicode_io io(path);
  std::vector<unsigned char> page(512, 0);
  // The first ends one byte past the end of the file, the second is 16 bytes off a sector
  // boundary, and the third is 40 * 512 and valid.
  pstlib::BREF past = {1, file_eof - 511}, odd = {1, 0x4410}, fine = {1, 0x5000};
  EXPECT_THROW(io.write_raw_page(past, page), pstlib::unexpected_page);
  EXPECT_THROW(io.write_raw_page(odd, page), pstlib::unexpected_page);
  try {
    // The location is good, so the size alone is at fault: a raw page must be exactly 512 bytes,
    // and 511 is refused.
    io.write_raw_page(fine, std::vector<unsigned char>(511));
    FAIL();
  } catch (const pstlib::unexpected_page& e) {
    EXPECT_STREQ(e.what(), "nonsensical page data");
  }
  EXPECT_NO_THROW(io.write_raw_page(fine, page));
}

// The whole trailer as other readers see it, for both layouts.
TEST(PageIo, WrittenTrailerLayout) {
  std::string dir = test_support::OutputDir("ndb/page_trailer");
  std::string a = ndb_test::make_empty(dir, "a.bin", pstlib::pst_format_ansi);
  std::string u = ndb_test::make_empty(dir, "u.bin", pstlib::pst_format_unicode);
  pstlib::BREF ref = {0x1234, 0x5000};
  // 500 bytes fill the ANSI data area exactly. The Unicode area holds 496, so the last four are
  // dropped there.
  std::vector<unsigned char> data(500, 0x22);
  ansi_io(a).write_page(ref, pstlib::page_type_nbt, data, true);
  unicode_io(u).write_page(ref, pstlib::page_type_nbt, data, true);
  std::vector<unsigned char> pa = ndb_test::read_bytes(a, 0x5000, 512), pu = ndb_test::read_bytes(u, 0x5000, 512);
  unsigned short sig = pstlib::compute_signature(0x5000, 0x1234);
  // ANSI order after the signature is a 4-byte id at 504, then the CRC at 508, taken over the 500
  // data bytes.
  EXPECT_EQ(pa[500], 0x81);
  EXPECT_EQ(pa[501], 0x81);
  EXPECT_EQ(pstlib::read_le<unsigned short>(&pa[502]), sig);
  EXPECT_EQ(pstlib::read_le<unsigned int>(&pa[504]), 0x1234u);
  EXPECT_EQ(pstlib::read_le<unsigned int>(&pa[508]), pstlib::compute_crc(pa.data(), 500));
  EXPECT_EQ(pu[495], 0x22);  // data truncated to the Unicode data area
  EXPECT_EQ(pu[496], 0x81);
  EXPECT_EQ(pu[497], 0x81);
  EXPECT_EQ(pstlib::read_le<unsigned short>(&pu[498]), sig);
  // Unicode swaps the two: the CRC over 496 bytes comes first, and the id follows in 8 bytes.
  EXPECT_EQ(pstlib::read_le<unsigned int>(&pu[500]), pstlib::compute_crc(pu.data(), 496));
  EXPECT_EQ(pstlib::read_le<unsigned long long>(&pu[504]), 0x1234u);
}

TEST(PageIo, MapPagesCarryAnsiPadding) {
  std::string dir = test_support::OutputDir("ndb/page_map");
  std::string a = ndb_test::make_empty(dir, "a.bin", pstlib::pst_format_ansi);
  std::vector<unsigned char> table(496, 0xFF);
  pstlib::BREF ref = {0x5000, 0x5000};
  ansi_io(a).write_map_page(ref, pstlib::page_type_pmap, table.data());
  std::vector<unsigned char> p = ndb_test::read_bytes(a, 0x5000, 512);
  // Four zero bytes precede the table in an ANSI map page, so the 496 table bytes occupy 4 to 499
  // and the trailer begins at 500.
  EXPECT_EQ(std::vector<unsigned char>(p.begin(), p.begin() + 4), std::vector<unsigned char>(4, 0));
  EXPECT_EQ(p[4], 0xFF);
  EXPECT_EQ(p[499], 0xFF);
  EXPECT_EQ(p[500], 0x83);
  EXPECT_EQ(pstlib::read_le<unsigned short>(&p[502]), 0u);
}

TEST(PageIo, DensityListBounds) {
  std::string dir = test_support::OutputDir("ndb/page_dlist");
  std::string path = ndb_test::make_empty(dir, "dlist.pst", pstlib::pst_format_unicode);
  pstlib::dlist_contents list;
  list.flags = 0;
  list.current_page = 0;
  for (unsigned int i = 0; i < 130; ++i) list.entries.push_back({i, 2871 + i});  // fewest free slots first
  {
    unicode_io io(path);
    io.write_dlist(list, io.header().bid_next_p() - 1);
    pstlib::dlist_contents back = io.read_dlist();
    // The writer keeps 119 entries and puts the most free slots first, the reverse of the input.
    // Index 0 is page 129 and index 118 is page 129 - 118 = 11.
    ASSERT_EQ(back.entries.size(), 119u);
    EXPECT_EQ(back.entries[0].page, 129u);
    EXPECT_EQ(back.entries[0].free_slots, 3000u);
    EXPECT_EQ(back.entries[118].page, 11u);  // the 11 pages with the fewest free slots are left out
  }
  // A stored list of 122 entries (all that fit before the trailer) is read in
  // full; a count beyond that is cut to what the page holds.
  std::vector<unsigned char> entries(3 * 4);
  // An entry packs the page number in the low 20 bits and the free slots above them. These three
  // follow the 119 written ones and end at 8 + 122 * 4 = 496, where the trailer starts.
  for (unsigned int i = 0; i < 3; ++i) pstlib::write_le<unsigned int>(&entries[i * 4], (100u << 20) | (119 + i));
  ndb_test::write_bytes(path, 0x4200 + 8 + 119 * 4, entries);
  for (unsigned char count : {122, 255}) {
    // Byte 1 of the page is the entry count. It is patched before the file is opened again, so
    // each pass reads it afresh.
    ndb_test::write_bytes(path, 0x4200 + 1, {count});
    unicode_io io(path);
    pstlib::dlist_contents back = io.read_dlist();
    ASSERT_EQ(back.entries.size(), 122u) << int(count);
    EXPECT_EQ(back.entries[121].page, 121u);
    EXPECT_EQ(back.entries[121].free_slots, 100u);
  }
  // Leave the file consistent for the checkers.
  unicode_io io(path);
  list.entries.assign(1, pstlib::dlist_entry{0, 3935});
  io.write_dlist(list, io.header().bid_next_p() - 1);
}

TEST(PageIo, DensityListOfTheWrongTypeIsRefused) {
  std::string dir = test_support::OutputDir("ndb/page_dlist_type");
  std::string path = ndb_test::make_empty(dir, "ansi.bin", pstlib::pst_format_ansi);  // no DList page
  ansi_io io(path);
  EXPECT_THROW(io.read_dlist(), pstlib::unexpected_page);
  pstlib::BREF amap = {0x4400, 0x4400};
  std::string u = ndb_test::make_empty(dir, "uni.bin", pstlib::pst_format_unicode);
  unicode_io uio(u);
  // A valid page of another type: it passes the general page checks, and the refusal comes from
  // the type test in the AMap reader.
  pstlib::BREF nbt = uio.header().nbt_root();
  try {
    uio.read_amap_bitmap(nbt);
    FAIL();
  } catch (const pstlib::unexpected_page& e) {
    EXPECT_STREQ(e.what(), "page_type != page_type_amap");
  }
  EXPECT_NO_THROW(uio.read_amap_bitmap(amap));
}

}  // namespace
