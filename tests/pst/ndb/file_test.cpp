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

// Adjacent ranges held out of order are issued as one gathered write per
// run, however many parts it has (more than one call can take), and a torn
// one leaves exactly its first whole sectors.
TEST(File, BatchGathersEachRunOfAdjacentRangesIntoOneWrite) {
  const std::string dir = test_support::OutputDir("ndb/file_gather");
  const std::string path = ndb_test::make_empty(dir, "gather.bin", pstlib::pst_format_unicode);
  pstlib::file f(path);
  const unsigned long long base = 0x50000, gap_start = base + 3000 * 64 + 64;
  std::vector<unsigned char> expected(3000 * 64);
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<unsigned char>(i * 7 + i / 64);
  const unsigned long long before = pstlib::file::write_count();
  {
    pstlib::write_batch batch(f);
    for (std::size_t part = 0; part < 3000; ++part) {
      const std::size_t index = (part * 1237) % 3000;  // every part once, out of order
      f.write(std::vector<unsigned char>(expected.begin() + index * 64, expected.begin() + (index + 1) * 64),
              base + index * 64);
    }
    f.write(std::vector<unsigned char>{0x5A}, gap_start);
    batch.end();
  }
  EXPECT_EQ(pstlib::file::write_count() - before, 2u);
  std::vector<unsigned char> back(expected.size());
  f.read(back, base);
  EXPECT_EQ(back, expected);

  const unsigned long long torn_at = base;  // over the bytes just written
  std::vector<unsigned char> old(40 * 100);
  f.read(old, torn_at);
  pstlib::file::fail_nth_write(1, true);
  {
    pstlib::write_batch batch(f);
    for (std::size_t part = 0; part < 40; ++part)
      f.write(std::vector<unsigned char>(100, static_cast<unsigned char>(0x80 + part)), torn_at + part * 100);
    EXPECT_THROW(batch.end(), std::out_of_range);
  }
  std::vector<unsigned char> torn(old.size());
  f.read(torn, torn_at);
  const std::size_t kept = 1536;  // half of 4000 bytes, in whole 512-byte sectors
  for (std::size_t i = 0; i < torn.size(); ++i) {
    const unsigned char want = i < kept ? static_cast<unsigned char>(0x80 + i / 100) : old[i];
    ASSERT_EQ(torn[i], want) << "at byte " << i;
  }
}

// A batch over its limit hands what it holds to the write-behind thread and
// goes on: a later write over bytes already handed over still wins, a read
// of bytes in flight sees them, and a write that fails there is raised by
// the batch (at a later write or at its end), after which the file takes a
// new batch as usual.
TEST(File, WritesBehindABatchKeepTheirOrderAndTheirFailures) {
  const std::string dir = test_support::OutputDir("ndb/file_behind");
  const std::string path = ndb_test::make_empty(dir, "behind.bin", pstlib::pst_format_unicode);
  pstlib::file f(path);
  pstlib::file::set_batch_limit(256);
  const unsigned long long base = 0x60000;
  {
    pstlib::write_batch batch(f);
    for (unsigned char round = 1; round <= 3; ++round)
      for (std::size_t part = 0; part < 8; ++part)
        f.write(std::vector<unsigned char>(100, static_cast<unsigned char>(round * 16 + part)), base + part * 100);
    std::vector<unsigned char> seen(100);
    f.read(seen, base + 700);
    EXPECT_EQ(seen, std::vector<unsigned char>(100, 3 * 16 + 7));
    batch.end();
  }
  std::vector<unsigned char> back(800);
  f.read(back, base);
  for (std::size_t i = 0; i < back.size(); ++i) ASSERT_EQ(back[i], 3 * 16 + i / 100) << "at byte " << i;

  pstlib::file::fail_nth_write(2);
  bool raised = false;
  {
    pstlib::write_batch batch(f);
    try {
      for (std::size_t part = 0; part < 20; ++part)
        f.write(std::vector<unsigned char>(100, 0xEE), base + 0x1000 + part * 200);
      batch.end();
    } catch (const std::out_of_range& e) {
      raised = true;
      EXPECT_STREQ(e.what(), "fwrite failed");
    }
  }
  EXPECT_TRUE(raised);
  {
    pstlib::write_batch batch(f);
    f.write(std::vector<unsigned char>{0x42}, base);
    EXPECT_NO_THROW(batch.end());
  }
  f.read(back, base);
  EXPECT_EQ(back[0], 0x42);
  pstlib::file::set_batch_limit(0);

  // A failure behind the batch that only its end finds leaves nothing of
  // that batch to be written later: not the bytes held since.
  pstlib::file::set_batch_limit(150);
  pstlib::file::fail_nth_write(1);
  {
    pstlib::write_batch batch(f);
    f.write(std::vector<unsigned char>(100, 0x11), base + 0x3000);
    f.write(std::vector<unsigned char>(100, 0x11), base + 0x3100);  // over the limit: written behind, and fails
    f.write(std::vector<unsigned char>{0x22}, base + 0x4000);        // held
    EXPECT_THROW(batch.end(), std::out_of_range);
  }
  pstlib::file::set_batch_limit(0);
  {
    pstlib::write_batch batch(f);
    f.write(std::vector<unsigned char>{0x33}, base + 0x5000);
    batch.end();
  }
  std::vector<unsigned char> one(1);
  f.read(one, base + 0x4000);
  EXPECT_EQ(one[0], 0x00);
  f.read(one, base + 0x5000);
  EXPECT_EQ(one[0], 0x33);
}

}  // namespace
