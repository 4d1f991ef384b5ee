#include "platform/mime/charset_text.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::mime::DecodeToUtf8;

struct CharsetCase {
  std::string bytes;
  std::string charset;
  std::string utf8;
};

const std::vector<CharsetCase>& Cases() {
  static const std::vector<CharsetCase> cases = {
      {"caf\xE9", "iso-8859-1", "caf\xC3\xA9"},
      {"\x80 euro", "windows-1252", "\xE2\x82\xAC euro"},
      {"\x1B$B$3$s$K$A$O\x1B(B", "iso-2022-jp", "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF"},
      {"\xD0\x9F\xD1\x80\xD0\xB8", "utf-8", "\xD0\x9F\xD1\x80\xD0\xB8"},
      {"\xD0\xD2\xC9", "koi8-r", "\xD0\xBF\xD1\x80\xD0\xB8"},
      {"caf\xE9", "no-such-charset", "caf\xC3\xA9"},  // unknown: windows-1252
  };
  return cases;
}

// The converters are kept and shared by every thread: many threads
// converting the same charsets at once get what one thread gets.
TEST(CharsetConverters, SharedConvertersGiveTheSameTextOnEveryThread) {
  for (const CharsetCase& c : Cases()) EXPECT_EQ(c.utf8, DecodeToUtf8(c.bytes, c.charset)) << c.charset;
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (size_t t = 0; t < failures.size(); ++t) {
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < 2000; ++round) {
        const CharsetCase& c = Cases()[(t + round) % Cases().size()];
        if (DecodeToUtf8(c.bytes, c.charset) != c.utf8) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int failed : failures) EXPECT_EQ(0, failed);
}

// A stateful charset starts afresh on every call, whatever the call before
// it left the shared converter in.
TEST(CharsetConverters, EveryCallStartsFromTheInitialState) {
  EXPECT_EQ("\xE3\x81\x93", DecodeToUtf8("\x1B$B$3", "iso-2022-jp"));  // left in JIS X 0208
  EXPECT_EQ("abc", DecodeToUtf8("abc", "iso-2022-jp"));
}

}  // namespace
