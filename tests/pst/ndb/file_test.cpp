#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pst/ndb/file.h"
#include "tests/pst/ndb/ndb_test_files.h"
#include "tests/support/test_paths.h"

namespace {

std::string write_error(pstlib::file& f, const std::vector<unsigned char>& bytes, unsigned long long offset) {
  try {
    f.write(bytes, offset);
  } catch (const std::out_of_range& e) {
    return e.what();
  }
  return "";
}

TEST(File, ReadsAndWritesAtOffsets) {
  std::string dir = test_support::OutputDir("ndb/file_rw");
  std::string path = ndb_test::make_empty(dir, "rw.bin", pstlib::pst_format_unicode);
  pstlib::file f(path);
  EXPECT_EQ(f.write({1, 2, 3}, 0x10000), 3u);
  std::vector<unsigned char> back(3);
  EXPECT_EQ(f.read(back, 0x10000), 3u);
  EXPECT_EQ(back, (std::vector<unsigned char>{1, 2, 3}));
  std::vector<unsigned char> none;
  EXPECT_EQ(f.read(none, 0), 0u);
}

TEST(File, ReadPastTheEndFails) {
  std::string dir = test_support::OutputDir("ndb/file_short");
  std::string path = ndb_test::make_empty(dir, "short.bin", pstlib::pst_format_unicode);
  pstlib::file f(path);
  std::vector<unsigned char> buffer(512);
  EXPECT_THROW(f.read(buffer, 0x42400 - 511), std::out_of_range);
  try {
    f.read(buffer, 0x42400);
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "fread failed");
  }
  EXPECT_EQ(f.read(buffer, 0x42400 - 512), 512u);  // the stream recovers after a failure
}

TEST(File, InjectedWriteFailureHitsExactlyTheNthWrite) {
  std::string dir = test_support::OutputDir("ndb/file_fault");
  std::string path = ndb_test::make_empty(dir, "fault.bin", pstlib::pst_format_unicode);
  pstlib::file f(path);
  unsigned long long before = pstlib::file::write_count();
  pstlib::file::fail_nth_write(2);
  EXPECT_EQ(write_error(f, {0xAA}, 0x20000), "");
  EXPECT_EQ(write_error(f, {0xBB}, 0x20001), "fwrite failed");
  EXPECT_EQ(write_error(f, {0xCC}, 0x20002), "");  // the hook has disarmed itself
  EXPECT_EQ(pstlib::file::write_count() - before, 3u);
  std::vector<unsigned char> back(3);
  f.read(back, 0x20000);
  EXPECT_EQ(back, (std::vector<unsigned char>{0xAA, 0x00, 0xCC}));  // the failed write wrote nothing

  pstlib::file::fail_nth_write(1);
  pstlib::file::fail_nth_write(0);
  EXPECT_EQ(write_error(f, {0xDD}, 0x20003), "");
}

}  // namespace
