/*
 * Checks what opening a PST file accepts and which error it reports: version against format, the
 * two header CRCs, short, missing or read-only files, and a set of corpus files. Tests build a
 * small file or copy a shared one, change raw bytes on disk, then open it through the ANSI or the
 * Unicode disk_io and compare the exception text. The last test goes the other way, writing root
 * values through an open file and reopening it to see what reached the disk.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pst/ndb/disk_io.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/little_endian.h"
#include "tests/pst/ndb/ndb_test_files.h"
#include "tests/support/permissions_enforced.h"
#include "tests/support/test_paths.h"

namespace {

using pstlib::disk_io;
// The integer type selects the file format: 32-bit for ANSI, 64-bit for Unicode.
typedef disk_io<unsigned int> ansi_io;
typedef disk_io<unsigned long long> unicode_io;

// The version at offset 10 lies inside the range the partial CRC covers, so both CRCs are
// recomputed; otherwise opening would stop at a CRC failure and the version would not be what is
// tested.
void set_version(const std::string& path, pstlib::pst_format format, unsigned short version) {
  std::vector<unsigned char> v(2);
  pstlib::write_le<unsigned short>(v.data(), version);
  ndb_test::write_bytes(path, 10, v);
  ndb_test::fix_header_crcs(path, format);
}

// Returns the exception text, or an empty string if the file opens. The object lives only inside
// the try block, so the file is closed again before the caller goes on.
template <typename IO>
std::string open_error(const std::string& path) {
  try {
    IO io(path);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(HeaderOpen, FormatIsChosenByVersion) {
  std::string dir = test_support::OutputDir("ndb/header_versions");
  // The versions lie on both sides of the border between the formats: 19 is still ANSI, 20 is
  // already Unicode. Each file must open in its own format and be refused by the other.
  struct Case {
    pstlib::pst_format format;
    unsigned short version;
    bool ansi;
  } cases[] = {{pstlib::pst_format_ansi, 14, true},     {pstlib::pst_format_ansi, 15, true},
               {pstlib::pst_format_ansi, 19, true},     {pstlib::pst_format_unicode, 20, false},
               {pstlib::pst_format_unicode, 23, false}, {pstlib::pst_format_unicode, 36, false}};
  for (const Case& c : cases) {
    std::string path = ndb_test::make_empty(dir, "v" + std::to_string(c.version) + ".bin", c.format);
    set_version(path, c.format, c.version);
    if (c.ansi) {
      EXPECT_EQ(ansi_io(path).header().version(), c.version);
      EXPECT_THROW(unicode_io io(path), pstlib::invalid_format) << c.version;
    } else {
      EXPECT_EQ(unicode_io(path).header().version(), c.version);
      EXPECT_THROW(ansi_io io(path), pstlib::invalid_format) << c.version;
    }
  }
  // Reuses the file that the loop left for version 23.
  EXPECT_EQ(open_error<ansi_io>(dir + "/v23.bin"), "Unexpected Database Format");
}

// The magic at offset 0 lies before the bytes the CRCs cover, so no CRC is recomputed here and the
// changed file must still open.
TEST(HeaderOpen, WrongMagicWithValidCrcsOpens) {
  std::string dir = test_support::OutputDir("ndb/header_magic");
  std::string path = ndb_test::make_empty(dir, "magic.bin", pstlib::pst_format_unicode);
  ndb_test::write_bytes(path, 0, {'X', 'X', 'X', 'X'});
  EXPECT_NO_THROW(unicode_io io(path));
}

// Each changed byte either breaks the CRC that covers it or is covered by none.
TEST(HeaderOpen, CrcCoverage) {
  // The offsets sit at the edges of each range. In a Unicode file the partial CRC reports bytes 8
  // and 478, the full CRC takes over at 479 and reaches 523, and 528 onwards is unchecked. An ANSI
  // file has only the partial check, so 479 already opens.
  std::string dir = test_support::OutputDir("ndb/header_crc");
  struct Case {
    pstlib::pst_format format;
    unsigned long long offset;
    const char* expected;  // "" = opens
  } cases[] = {
      {pstlib::pst_format_unicode, 8, "header dwCRCPartial failure"},
      {pstlib::pst_format_unicode, 478, "header dwCRCPartial failure"},
      {pstlib::pst_format_unicode, 479, "header dwCRCFull failure"},
      {pstlib::pst_format_unicode, 523, "header dwCRCFull failure"},
      {pstlib::pst_format_unicode, 528, ""},
      {pstlib::pst_format_unicode, 567, ""},
      {pstlib::pst_format_ansi, 8, "header dwCRCPartial failure"},
      {pstlib::pst_format_ansi, 478, "header dwCRCPartial failure"},
      {pstlib::pst_format_ansi, 479, ""},
      {pstlib::pst_format_ansi, 511, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets a file of its own, so damage from one case can't show up in the next.
    std::string path = ndb_test::make_empty(dir, "crc" + std::to_string(n++) + ".bin", c.format);
    std::vector<unsigned char> byte = ndb_test::read_bytes(path, c.offset, 1);
    // XOR with a nonzero value changes the byte whatever it held, so no case can pass by writing
    // back the same value.
    byte[0] ^= 0x5A;
    ndb_test::write_bytes(path, c.offset, byte);
    std::string error = c.format == pstlib::pst_format_ansi ? open_error<ansi_io>(path) : open_error<unicode_io>(path);
    EXPECT_EQ(error, c.expected) << "offset " << c.offset;
  }
}

TEST(HeaderOpen, CrcFailureCarriesBothValues) {
  std::string dir = test_support::OutputDir("ndb/header_crc_values");
  std::string path = ndb_test::make_empty(dir, "crc.bin", pstlib::pst_format_unicode);
  std::vector<unsigned char> stored = ndb_test::read_bytes(path, 4, 4);
  // Only the stored partial CRC at offsets 4 to 7 is cleared. The bytes it covers start at 8 and
  // are unchanged, so the computed value must equal the one read just before.
  ndb_test::write_bytes(path, 4, {0, 0, 0, 0});
  try {
    unicode_io io(path);
    FAIL() << "opened";
  } catch (const pstlib::crc_fail& e) {
    EXPECT_EQ(e.stored(), 0u);
    EXPECT_EQ(e.computed(), pstlib::read_le<unsigned int>(stored.data()));
    EXPECT_EQ(e.location(), 0u);
    EXPECT_EQ(e.id(), 0u);
  }
}

TEST(HeaderOpen, FileErrors) {
  std::string dir = test_support::OutputDir("ndb/header_file_errors");
  EXPECT_EQ(open_error<unicode_io>(dir + "/missing.pst"), "fopen failed");
  std::string shorter = ndb_test::make_empty(dir, "short.bin", pstlib::pst_format_unicode);
  // 500 bytes are too few for the header of either format, so both fail while reading, before the
  // version can be judged.
  ASSERT_EQ(truncate(shorter.c_str(), 500), 0);
  EXPECT_EQ(open_error<unicode_io>(shorter), "fread failed");
  EXPECT_EQ(open_error<ansi_io>(shorter), "fread failed");
}

TEST(HeaderOpen, ReadOnlyFileFailsToOpen) {
  std::string dir = test_support::OutputDir("ndb/header_read_only");
  std::string path = ndb_test::make_empty(dir, "ro.pst", pstlib::pst_format_unicode);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  // These are filled in by the callback and examined after it, so that the skips and the
  // expectation run in the test body.
  bool writable = false;
  std::string error, why;
  const bool ran = test_support::RunWithPermissionsEnforced(
      [&] {
        // Probes with a plain read-write open first. If that succeeds despite mode 0444, the
        // permission bits have no effect here and the result of opening the store proves nothing,
        // so the test is skipped.
        const int fd = ::open(path.c_str(), O_RDWR);
        writable = fd >= 0;
        if (writable) ::close(fd);
        error = open_error<unicode_io>(path);
      },
      why);
  if (!ran) GTEST_SKIP() << why;
  if (writable) GTEST_SKIP() << "this file system does not enforce permission bits";
  EXPECT_EQ(error, "fopen failed");
}

TEST(HeaderOpen, StaleHeaderCrcFaultFile) {
  REQUIRE_SHARED(fault, "corpora/pst-faults/hdr-crc-stale.pst");
  std::string copy = test_support::OutputDir("ndb/header_fault") + "/hdr-crc-stale.copy";
  // Works on a copy because opening needs write access and the shared file must stay as it is.
  ndb_test::copy_file(fault, copy);
  EXPECT_EQ(open_error<unicode_io>(copy), "header dwCRCPartial failure");
}

TEST(HeaderOpen, EveryCorpusFileAndTheOtherFaultFilesOpenAsUnicode) {
  REQUIRE_SHARED(empty, "corpora/pst/outlook-empty.pst");
  std::string dir = test_support::OutputDir("ndb/header_corpus");
  const char* files[] = {"pst/outlook-empty.pst",         "pst/flags_jane_doe.pst",
                         "pst/dist-list.pst",             "pst/commercial-writer-72-messages.pst",
                         "pst-faults/amap-invalid-flag.pst", "pst-faults/block-trailer-bid-wrong.pst",
                         "pst-faults/bbt-page-crc-stale.pst", "pst-faults/block-crc-stale.pst"};
  for (const char* f : files) {
    // The copy's name is the part after the slash: "pst/dist-list.pst" becomes
    // "dist-list.pst.copy".
    std::string copy = dir + "/" + std::string(f).substr(std::string(f).find('/') + 1) + ".copy";
    ndb_test::copy_file(test_support::SharedPath(std::string("corpora/") + f), copy);
    // The damage in the four fault files lies outside the header, so opening must not notice it.
    EXPECT_EQ(open_error<unicode_io>(copy), "") << f;
    EXPECT_EQ(open_error<ansi_io>(copy), "Unexpected Database Format") << f;
  }
}

TEST(SetRootInfo, WritesOnlyTheRootValues) {
  std::string dir = test_support::OutputDir("ndb/set_root_info");
  std::string path = ndb_test::make_empty(dir, "roots.pst", pstlib::pst_format_unicode);
  pstlib::BREF disk_nbt;
  pstlib::root_values roots;
  {
    unicode_io io(path);
    disk_nbt = io.header().nbt_root();
    // Changes the node root and the next bid in memory only. Writing the root values must not
    // carry these two along to the disk.
    pstlib::BREF moved = {0x99, 0x8000};
    io.header().set_nbt_root(moved);  // an uncommitted change
    io.header().set_bid_next_b(0x1000);
    roots = io.header().roots();
    roots.cbAMapFree -= 64;
    roots.fAMapValid = 0;
    io.set_root_info(roots);
    // The header in memory must show the new values too, not just the file.
    EXPECT_EQ(io.header().roots().cbAMapFree, roots.cbAMapFree);
  }  // the stream is flushed when the file closes

  unicode_io reopened(path);  // CRCs valid
  EXPECT_EQ(reopened.header().roots().cbAMapFree, roots.cbAMapFree);
  EXPECT_EQ(reopened.header().roots().fAMapValid, 0);
  // The root and the bid counter are those from before the uncommitted changes, while the two root
  // values above are the new ones.
  EXPECT_EQ(reopened.header().nbt_root(), disk_nbt);
  EXPECT_NE(reopened.header().bid_next_b(), 0x1000u);
  // Restore a valid flag so that the file stays a consistent one for the checkers.
  roots.fAMapValid = pstlib::amap_valid;
  roots.cbAMapFree += 64;
  reopened.set_root_info(roots);
}

}  // namespace
