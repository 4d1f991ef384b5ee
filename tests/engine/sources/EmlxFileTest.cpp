/*
 * Checks the low-level steps of reading an .emlx file, first one by one and then together.
 * ReadLine splits off the first line, ParseEmlxByteCount turns it into the message's length, that
 * many bytes form the message, and PropertyListMarksRead looks for the read flag in the trailer
 * after them. ReadEmlxFile returns all of this in one EmlxFileContents. The tests are mostly
 * tables of inputs and expected results, so a new case is usually one more row.
 */
#include <cerrno>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "engine/sources/EmlxFile.h"
#include "engine/sources/ReadLine.h"
#include "tests/engine/sources/SourceFixtures.h"
#include "tests/support/test_paths.h"

using namespace TobrinxMIMEEngineCommon;

namespace {

std::vector<std::string> AllLines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  // One vector serves all calls, so ReadLine has to empty it each time; otherwise the blank line
  // in "a\n\nb\n" would come back as "a".
  std::vector<char> line;
  while (ReadLine(in, line)) lines.emplace_back(line.begin(), line.end());
  return lines;
}

unsigned long long CountOf(const std::string& line) {
  return ParseEmlxByteCount(std::vector<char>(line.begin(), line.end()));
}

bool MarksRead(const std::string& plist) { return PropertyListMarksRead(plist.data(), plist.size()); }

// The body stands inside plist and dict because the flag counts only there; a row below puts the
// same pair in an array and expects false.
std::string Plist(const std::string& dictBody) {
  return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + dictBody + "</dict></plist>";
}

}  // namespace

// A line end closes a line and does not open another, so "a\n\nb\n" gives three lines, while a
// last line without an end still counts. In "\r\r\n" the first CR stands alone and the second
// belongs to the LF, which makes two empty lines, not three. A NUL is an ordinary character.
TEST(ReadLine, EndsAtLfCrLfOrLoneCr) {
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a\nb\r\nc\rd", {"a", "b", "c", "d"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"\r\n\r\n", {"", ""}},
      {"\r\r\n", {"", ""}},
      {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
  };
  for (const auto& c : cases) EXPECT_EQ(AllLines(c.text), c.lines) << c.text;
}

// A buffer whose read fails after a few bytes, as a file stream's does when
// the system's read fails.
class FailingBuffer : public std::streambuf {
 public:
  explicit FailingBuffer(const std::string& before) : before_(before) {
    // The whole string is the get area, so its bytes are handed out without a call to underflow.
    // The pointers lead into the member copy and stay valid as long as the buffer lives.
    setg(&before_[0], &before_[0], &before_[0] + before_.size());
  }

 protected:
  // Called once the get area is used up: with "ab", two reads succeed and the third one throws.
  int_type underflow() override {
    throw std::ios_base::failure("read error", std::error_code(EIO, std::generic_category()));
  }

 private:
  std::string before_;
};

// A read error ends the line as the stream's own reads do: badbit set, and
// the buffer's exception passed on only when the stream asks for exceptions.
TEST(ReadLine, ReadErrorSetsBadbitOrPassesTheErrorOn) {
  FailingBuffer quiet("ab");
  std::istream quietStream(&quiet);
  std::vector<char> line;
  // False although "ab" was read: a line broken off by an error is not passed off as a last line
  // without an end.
  EXPECT_FALSE(ReadLine(quietStream, line));
  EXPECT_TRUE(quietStream.bad());

  FailingBuffer loud("ab");
  std::istream loudStream(&loud);
  // With badbit in the mask the stream must rethrow the buffer's own exception. EIO below proves
  // it, as an exception raised by the stream itself would carry the library's stream error code
  // instead.
  loudStream.exceptions(std::ios::badbit);
  try {
    ReadLine(loudStream, line);
    ADD_FAILURE() << "no exception";
  } catch (const std::ios_base::failure& e) {
    EXPECT_EQ(e.code().value(), EIO);
  }
  EXPECT_TRUE(loudStream.bad());
}

// Blanks and tabs before the number are skipped and reading stops at the first character that is
// not a digit, so "12abc" gives 12. A line without a leading number gives 0, and so does "-5",
// since no sign is accepted.
TEST(EmlxByteCount, LeadingNumberOfTheFirstLine) {
  const struct {
    std::string line;
    unsigned long long count;
  } cases[] = {
      {"  2048  ", 2048},
      {"7", 7},
      {"\t497      ", 497},
      {"Mime-Version: 1.0", 0},
      {"", 0},
      {"-5", 0},
      {"12abc", 12},
      {"104857600", 104857600ULL},
      {"99999999999999999999999999999999", ~0ULL},  // saturates, never wraps
  };
  for (const auto& c : cases) EXPECT_EQ(CountOf(c.line), c.count) << c.line;
}

// Only the lowest bit counts: 3 is read, 2 is not. The last flags value wins, so 1 followed by 0
// is unread. A number without a key before it is passed over, and so is a key followed by another
// key. A list cut off before its closing tags gives false even when the pair itself is complete.
TEST(EmlxPropertyList, FlagsBitZeroIsTheReadFlag) {
  const struct {
    std::string plist;
    bool read;
  } cases[] = {
      {Plist("<key>flags</key><integer>8590195713</integer>"), true},
      {Plist("<key>flags</key><integer>25770002433</integer>"), true},  // above 2^32
      {Plist("<key>flags</key><integer>8623489088</integer>"), false},
      {Plist("<key>flags</key><integer>18446744073709551617999</integer>"), true},
      {Plist("<key>flags</key><integer>2</integer>"), false},
      {Plist("<key>date-received</key><integer>1</integer>"), false},
      {Plist("<key>flags</key><integer>1</integer><key>flags</key><integer>0</integer>"), false},
      {Plist("<key>remote-id</key><key>flags</key><key>flags</key><integer>1</integer>"), true},
      {Plist("<integer>1</integer><key>flags</key><integer> 3 </integer>"), true},
      {Plist("<key>flags</key><string>x</string>"), false},
      {Plist("<key>flags</key>"), false},
      {"<plist><array><key>flags</key><integer>1</integer></array></plist>", false},
      {"   \n", false},
      {"", false},
      {"<plist><dict><key>flags</key><integer>1</integer>", false},  // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(MarksRead(c.plist), c.read) << c.plist;
}

// A name with a single extension loses just that one. The id is also the start of the part file
// names, as in 1234.2.1.emlxpart.
TEST(EmlxFile, MessageIdDropsTheLastTwoExtensions) {
  EXPECT_EQ(EmlxMessageId("1234.emlx"), "1234");
  EXPECT_EQ(EmlxMessageId("1234.partial.emlx"), "1234");
}

TEST(EmlxFile, ReadsCountMessageAndFlags) {
  namespace sf = source_fixtures;
  const std::string dir = test_support::OutputDir("sources/emlx_file");
  const std::string message = sf::SimpleMessage("hello");
  const std::string withNul = std::string("Subject: a\r\n\r\nbefore\0after\r\n", 28);
  // The flag stands at the very start and the filling pushes the trailer over kMaxTrailerBytes.
  // The row that uses it whole expects false, so a trailer over the cap gives no flag even though
  // the pair lies in its first bytes. The last row cuts it to 10 bytes below the cap and closes
  // the comment again, 7 below in all, and the flag counts.
  const std::string bigTrailer =
      Plist("<key>flags</key><integer>1</integer>") + "<!--" + std::string(kMaxTrailerBytes, 'x') + "-->";
  const struct {
    std::string name;
    std::string bytes;
    unsigned long long count;
    bool oversized;
    std::string message;
    bool read;
  } cases[] = {
      {"read", sf::EmlxBytes(message, "8590195713"), message.size(), false, message, true},
      {"unread", sf::EmlxBytes(message, "8590195712"), message.size(), false, message, false},
      {"no-flags", sf::EmlxBytes(message, ""), message.size(), false, message, false},
      {"nul-kept", sf::EmlxBytes(withNul, "1"), withNul.size(), false, withNul, true},
      {"crlf-count", "5\r\nabcde" + Plist("<key>flags</key><integer>1</integer>"), 5, false, "abcde", true},
      {"no-plist", "5      \nabcde   \n  ", 5, false, "abcde", false},
      {"short-file", "100\nabc", 100, false, "abc", false},
      {"no-count", "Subject: x\n\nbody\n", 0, false, "", false},
      {"at-limit", "104857600\nabc", kMaxMessageBytes, false, "abc", false},
      {"over-limit", "104857601\nabc", kMaxMessageBytes + 1, true, "", false},
      {"huge-count", "123456789012345678901234567890\nabc", ~0ULL, true, "", false},
      {"trailer-over-cap", "3\nabc" + bigTrailer, 3, false, "abc", false},
      {"trailer-under-cap", "3\nabc" + bigTrailer.substr(0, kMaxTrailerBytes - 10) + "-->", 3, false, "abc", true},
  };
  for (const auto& c : cases) {
    const std::string path = dir + "/" + c.name + ".emlx";
    sf::WriteFile(path, c.bytes);
    const EmlxFileContents contents = ReadEmlxFile(path);
    // No row expects an error, not even the short file or the one without a count. A count of 100
    // with 3 bytes behind it is still reported as 100 and the message is what was there, so
    // byteCount may be larger than the message.
    EXPECT_EQ(contents.error, "") << c.name;
    EXPECT_EQ(contents.byteCount, c.count) << c.name;
    EXPECT_EQ(contents.oversized, c.oversized) << c.name;
    EXPECT_EQ(contents.message, c.message) << c.name;
    EXPECT_EQ(contents.read, c.read) << c.name;
  }
}

// A file that cannot be read says why, and holds no message.
TEST(EmlxFile, UnreadableFileSaysWhy) {
  const std::string dir = test_support::OutputDir("sources/emlx_file_unreadable");
  // On Linux a folder can be opened for reading and fails only at the first read, so an error
  // check on opening alone would miss it.
  boost::filesystem::create_directories(dir + "/folder.emlx");
  const struct {
    const char* name;
    const char* error;
  } cases[] = {{"missing.emlx", "No such file or directory"}, {"folder.emlx", "Is a directory"}};
  for (const auto& c : cases) {
    const EmlxFileContents contents = ReadEmlxFile(dir + "/" + c.name);
    EXPECT_EQ(contents.error, c.error) << c.name;
    EXPECT_EQ(contents.message, "") << c.name;
  }
}

TEST(EmlxFile, RealBrokenAndPartialFiles) {
  REQUIRE_SHARED(root, "corpora/apple-mail");
  const struct {
    std::string file;
    unsigned long long count;
    bool read;
  } cases[] = {
      {"broken/broken1.emlx", 497, false},   // trailing blanks, no property list
      {"broken/broken2.emlx", 0, false},     // no count line: everything is the trailer
      {"broken/broken3.emlx", 1497, false},  // count larger than the file
      {"broken/invalid.emlx", 0, false},
      {"partial/Messages/114892.partial.emlx", 17829, true},
      {"lists.mbox/F2D0D67E-7B19-4C30-B2E9-B58FE4789D51/Data/1/Messages/1498.partial.emlx", 44126, true},
  };
  for (const auto& c : cases) {
    const EmlxFileContents contents = ReadEmlxFile(root + "/" + c.file);
    // An error here ends the whole test, since the values of a file that was not read would say
    // nothing. Damaged content is not such an error: the broken files are read as well and just
    // give their count and an unset flag.
    ASSERT_EQ(contents.error, "") << c.file;
    EXPECT_EQ(contents.byteCount, c.count) << c.file;
    EXPECT_EQ(contents.read, c.read) << c.file;
    EXPECT_FALSE(contents.oversized) << c.file;
  }
}
