/*
 * Creates empty PST files in both formats with crypt methods 0, 1 and 2 and checks that they can
 * be used. One test reads the header and density list back through disk_io, one runs outside
 * programs on the files and looks at their exit status, and the last covers overwriting and a
 * missing folder.
 */
#include <cstdlib>
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "pst/ndb/disk_io.h"
#include "pst/ndb/empty_file.h"
#include "pst/ndb/exceptions.h"
#include "tests/support/test_paths.h"

namespace {

// Runs a command on a path of our own making (no outside input reaches the
// shell); returns its exit status.
int run(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  // A command ended by a signal has no exit status; -1 keeps it from passing for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One combination to create; name is also the file name, so it must be unique within the table.
struct Variant {
  pstlib::pst_format format;
  unsigned char crypt;
  const char* name;
};
const Variant variants[] = {
    {pstlib::pst_format_ansi, 0, "ansi-none.pst"},       {pstlib::pst_format_ansi, 1, "ansi-permute.pst"},
    {pstlib::pst_format_ansi, 2, "ansi-cyclic.pst"},     {pstlib::pst_format_unicode, 0, "unicode-none.pst"},
    {pstlib::pst_format_unicode, 1, "unicode-permute.pst"}, {pstlib::pst_format_unicode, 2, "unicode-cyclic.pst"},
};

TEST(EmptyFile, EveryVariantOpensWithItsFormatAndMethod) {
  std::string dir = test_support::OutputDir("ndb/empty_files");
  for (const Variant& v : variants) {
    std::string path = dir + "/" + v.name;
    pstlib::create_empty_pst(path, v.format, v.crypt);
    // 0x42400 is 0x4400 + 0x3E000, the same for both formats.
    EXPECT_EQ(boost::filesystem::file_size(path), 0x42400u);
    // The id type of disk_io has to match the file's format, hence the two branches.
    if (v.format == pstlib::pst_format_ansi) {
      pstlib::disk_io<unsigned int> io(path);
      EXPECT_EQ(io.header().crypt(), v.crypt);
      EXPECT_EQ(io.header().roots().fAMapValid, pstlib::amap_valid);
      EXPECT_THROW(io.read_dlist(), pstlib::unexpected_page);  // ANSI files have no density list
    } else {
      pstlib::disk_io<unsigned long long> io(path);
      EXPECT_EQ(io.header().crypt(), v.crypt);
      EXPECT_EQ(io.header().bid_next_b(), 8u);
      pstlib::dlist_contents list = io.read_dlist();
      ASSERT_EQ(list.entries.size(), 1u);
      // The density list counts free space in 64-byte slots and the header in bytes, so the two
      // records must agree after scaling.
      EXPECT_EQ(list.entries[0].free_slots * 64, io.header().roots().cbAMapFree);
    }
  }
}

TEST(EmptyFile, OutsideReadersAcceptEveryVariant) {
  REQUIRE_SHARED(checker, "tools/pstcheck.py");
  std::string dir = test_support::OutputDir("ndb/empty_files_checked");
  bool have_pffinfo = run("command -v pffinfo") == 0;
  for (const Variant& v : variants) {
    std::string path = dir + "/" + v.name;
    pstlib::create_empty_pst(path, v.format, v.crypt);
    // Single quotes keep a path with spaces as one argument.
    EXPECT_EQ(run("/usr/bin/python3 '" + checker + "' '" + path + "'"), 0) << v.name;
    if (have_pffinfo) {
      EXPECT_EQ(run("pffinfo '" + path + "'"), 0) << v.name;
    }
  }
  // Comes after the loop so that the checker has run on each variant before the test is marked as
  // skipped.
  if (!have_pffinfo) GTEST_SKIP() << "pffinfo not installed";
}

TEST(EmptyFile, ReplacesAnExistingFileAndRefusesAMissingFolder) {
  std::string dir = test_support::OutputDir("ndb/empty_replace");
  std::string path = dir + "/again.pst";
  pstlib::create_empty_pst(path, pstlib::pst_format_unicode, 1);
  pstlib::create_empty_pst(path, pstlib::pst_format_ansi, 0);
  // Version 14 is ANSI, so nothing of the Unicode header written first has survived.
  EXPECT_EQ(pstlib::disk_io<unsigned int>(path).header().version(), 14);
  EXPECT_THROW(pstlib::create_empty_pst(dir + "/no/such/folder.pst", pstlib::pst_format_ansi, 0), std::runtime_error);
}

}  // namespace
