/*
 * Checks the reading side of mbox files, from single lines up to whole messages. The line tests
 * cover telling separators from body lines, turning body bytes into CRLF text with one quote mark
 * removed, and formatting the separator date. The reader tests write small files and pass them
 * through Cut, which drains a MboxMessageReader into strings, with markers standing for oversized
 * or unreadable input. The reader leaves quoted lines as they are; unquoting belongs to the body
 * writer.
 */
#include <sstream>
#include <string>
#include <vector>

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <gtest/gtest.h>

#include "engine/sources/MboxFormat.h"
#include "engine/sources/MboxMessageReader.h"
#include "tests/engine/sources/SourceFixtures.h"
#include "tests/support/test_paths.h"

using namespace TobrinxMIMEEngineCommon;

namespace {

std::string Crlf(const std::string& bytes) {
  std::ostringstream out;
  WriteMboxBodyCrlf(bytes.data(), bytes.data() + bytes.size(), out);
  return out.str();
}

// The messages of a file; "<oversized N>" stands for one over the limit.
std::vector<std::string> Cut(const std::string& path, unsigned long long limit = kMaxMessageBytes) {
  MboxMessageReader reader(path, limit);
  std::vector<std::string> messages;
  std::vector<char> bytes;
  unsigned long long size = 0;
  for (;;) {
    const MboxMessageReader::Outcome outcome = reader.Next(bytes, size);
    // The loop ends at kEnd alone. An unreadable file is recorded and asked again, so the reader
    // has to follow that answer with kEnd or this never returns.
    if (outcome == MboxMessageReader::kEnd) break;
    if (outcome == MboxMessageReader::kUnreadable) {
      EXPECT_TRUE(bytes.empty());
      messages.push_back("<unreadable: " + reader.Error().message() + ">");
    } else if (outcome == MboxMessageReader::kOversized) {
      EXPECT_TRUE(bytes.empty());
      // The size still counts the whole message although no bytes are handed over.
      messages.push_back("<oversized " + std::to_string(size) + ">");
    } else {
      EXPECT_EQ(size, bytes.size());
      messages.emplace_back(bytes.begin(), bytes.end());
    }
  }
  return messages;
}

}  // namespace

// ReadMboxLine answers true for a body line and false for a separator. "From" lacks the blank,
// "from b" has the wrong case and " From c" starts too late, so all three are body.
TEST(MboxFormat, SeparatorLinesAreExactlyFromBlank) {
  std::istringstream in("From a\nbody\nFrom\nfrom b\n From c\nFrom x");
  std::vector<char> line;
  std::vector<bool> results;
  while (in.good() || in.rdbuf()->in_avail() > 0) {
    // The result is stored before the stream state is checked; otherwise the last line, which has
    // no line end, could be lost.
    results.push_back(ReadMboxLine(in, line));
    if (!in.good()) break;
  }
  const std::vector<bool> expected = {false, true, true, true, true, false};
  EXPECT_EQ(results, expected);
  EXPECT_EQ(std::string(line.begin(), line.end()), "From x");  // the separator stays in the vector
}

TEST(MboxFormat, CrlfLineEndsAndOneQuoteRemoved) {
  // One '>' goes, and only when the marks are followed directly by "From" and a blank: ">>From
  // here" becomes ">From here", while ">From" and "> From x" stay. A last line without line end
  // gains CRLF, but empty input stays empty.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\nlast", "a\r\nlast\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"", ""},
      {">From here\n", "From here\r\n"},
      {">>From here\n", ">From here\r\n"},
      {">From \n", "From \r\n"},
      {">From\n", ">From\r\n"},
      {">>>\n", ">>>\r\n"},
      {"> From x\n", "> From x\r\n"},
      {"x>From y\n", "x>From y\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Crlf(c.in), c.out) << c.in;
}

TEST(MboxFormat, SeparatorDateInTheDefaultLocaleAndZone) {
  // The ICU defaults are shared by the whole process, so both are saved here and put back at the
  // end. The checks between are EXPECTs, which do not leave the test early and skip that.
  const icu::Locale savedLocale = icu::Locale::getDefault();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale::getUS(), status);
  icu::TimeZone* savedZone = icu::TimeZone::createDefault();
  icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));

  char buffer[kMboxDateBufferSize];
  FormatMboxDate(1389694830, buffer);
  EXPECT_STREQ(buffer, "Tue Jan 14 10:20:30 2014");
  FormatMboxDate(0, buffer);
  EXPECT_STREQ(buffer, "Thu Jan 01 00:00:00 1970");

  // adoptDefault takes ownership of savedZone, so it must not be deleted here.
  icu::TimeZone::adoptDefault(savedZone);
  icu::Locale::setDefault(savedLocale, status);
}

TEST(MboxMessageReader, CutsMessagesAtSeparatorLines) {
  const std::string dir = test_support::OutputDir("sources/mbox_reader");
  // The first line is dropped even when it is no separator, and two separators in a row give no
  // empty message. CRLF and lone CR come back as LF, and an unfinished last line gains one. The
  // NUL row passes explicit lengths, 7 + 4 = 11 bytes for the file, because a plain literal would
  // end at the NUL.
  const struct {
    std::string name;
    std::string mbox;
    std::vector<std::string> messages;
  } cases[] = {
      {"two", "From a\nA: 1\n\nx\nFrom b\nB: 2\n\ny\n", {"A: 1\n\nx\n", "B: 2\n\ny\n"}},
      {"first-line-not-separator", "Subject: lost\nA: 1\n", {"A: 1\n"}},
      {"empty-between", "From a\nA: 1\nFrom b\nFrom c\nC: 3\n", {"A: 1\n", "C: 3\n"}},
      {"crlf-and-cr", "From a\r\nA: 1\r\n\r\nx\rFrom b\rB: 2", {"A: 1\n\nx\n", "B: 2\n"}},
      {"unquoted-from-splits", "From a\nA: 1\n\nFrom here\nmore\n", {"A: 1\n\n", "more\n"}},
      {"quoted-from-stays", "From a\nA: 1\n\n>From here\n", {"A: 1\n\n>From here\n"}},
      {"no-final-line-end", "From a\nA: 1\n\nlast", {"A: 1\n\nlast\n"}},
      {"separators-only", "From a\nFrom b\n", {}},
      {"empty", "", {}},
      {"nul-kept", std::string("From a\nA\0B\n", 11), {std::string("A\0B\n", 4)}},
  };
  for (const auto& c : cases) {
    const std::string path = dir + "/" + c.name;
    source_fixtures::WriteFile(path, c.mbox);
    EXPECT_EQ(Cut(path), c.messages) << c.name;
  }
  // Answered once, then the end.
  EXPECT_EQ(Cut(dir + "/missing"), std::vector<std::string>{"<unreadable: No such file or directory>"});
  // A directory fails with its own error, not as an empty mailbox.
  source_fixtures::MakeDirectory(dir + "/folder");
  EXPECT_EQ(Cut(dir + "/folder"), std::vector<std::string>{"<unreadable: Is a directory>"});
}

TEST(MboxMessageReader, MessageOverTheLimitIsWalkedOverNotKept) {
  const std::string dir = test_support::OutputDir("sources/mbox_reader_limit");
  const std::string path = dir + "/mbox";
  const std::string longLine(100, 'x');
  source_fixtures::WriteFile(path, "From a\nA: 1\n\nsmall\nFrom b\nB: 2\n\n" + longLine + "\n" + longLine +
                                       "\nFrom c\n" + longLine + "\nFrom d\nD: 4\n");
  // With a limit of 100, the first message has 12 bytes and is kept. The second has 6 + 2 * 101 =
  // 208 and the third 100 + 1 = 101, one too many. The message after them must still come out
  // whole.
  const std::vector<std::string> expected = {"A: 1\n\nsmall\n", "<oversized 208>", "<oversized 101>",
                                             "D: 4\n"};
  EXPECT_EQ(Cut(path, 100), expected);

  // 99 letters and the line end make exactly 100 bytes, which is still within the limit.
  const std::vector<std::string> atLimit = {std::string(longLine + "\n").substr(1)};
  source_fixtures::WriteFile(path, "From a\n" + longLine.substr(1) + "\n");
  EXPECT_EQ(Cut(path, 100), atLimit);
}

TEST(MboxMessageReader, LinesAcrossReadChunks) {
  const std::string dir = test_support::OutputDir("sources/mbox_reader_chunks");
  // This has to match the reader's value: with another one the lines below would miss the chunk
  // borders and the test would pass without trying them.
  const std::size_t chunk = 1u << 20;  // the reader's chunk size
  // A CR that ends one chunk and the LF that starts the next are one line end.
  const std::string first = "A: " + std::string(chunk - 7 - 1 - 3, 'x');
  // The separator line takes 7 bytes and first takes chunk - 8, so the CR sits at offset chunk -
  // 1, the last byte of the first chunk, and the LF opens the second.
  source_fixtures::WriteFile(dir + "/crlf", "From a\n" + first + "\r\nFrom b\r\nB\r\n");
  EXPECT_EQ(Cut(dir + "/crlf"), (std::vector<std::string>{first + "\n", "B\n"}));
  // A lone CR at the end of a chunk.
  source_fixtures::WriteFile(dir + "/cr", "From a\n" + first + "\rnext\n");
  EXPECT_EQ(Cut(dir + "/cr"), (std::vector<std::string>{first + "\nnext\n"}));
  // A line longer than a chunk, kept whole or, over the limit, passed over.
  const std::string longLine(2 * chunk + 5, 'y');
  // The line starts at offset 7 and is longer than two chunks, so it reaches into a third.
  source_fixtures::WriteFile(dir + "/long", "From a\n" + longLine + "\nFrom b\nB");
  EXPECT_EQ(Cut(dir + "/long"), (std::vector<std::string>{longLine + "\n", "B\n"}));
  // The extra 1 is the line end, which counts towards the size.
  EXPECT_EQ(Cut(dir + "/long", 100), (std::vector<std::string>{"<oversized " + std::to_string(longLine.size() + 1) + ">", "B\n"}));
  // A separator split across chunks is still one.
  const std::string filler = "A: " + std::string(chunk - 7 - 1 - 3 - 2, 'z');
  // The filler is chunk - 10 bytes long, so its line end is at offset chunk - 3. "Fr" then closes
  // the first chunk and "om b" opens the next.
  source_fixtures::WriteFile(dir + "/split-separator", "From a\n" + filler + "\nFrom b\nB\n");
  EXPECT_EQ(Cut(dir + "/split-separator"), (std::vector<std::string>{filler + "\n", "B\n"}));
}

TEST(MboxMessageReader, CloseStartsOverAtTheBeginning) {
  const std::string dir = test_support::OutputDir("sources/mbox_reader_close");
  const std::string path = dir + "/mbox";
  source_fixtures::WriteFile(path, "From a\nA\nFrom b\nB\n");
  MboxMessageReader reader(path);
  std::vector<char> bytes;
  unsigned long long size = 0;
  ASSERT_EQ(reader.Next(bytes, size), MboxMessageReader::kMessage);
  EXPECT_TRUE(reader.IsOpen());
  // Closing after the first of two messages shows the restart: the next call reopens the file and
  // gives "A" again, not "B".
  reader.Close();
  EXPECT_FALSE(reader.IsOpen());
  ASSERT_EQ(reader.Next(bytes, size), MboxMessageReader::kMessage);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "A\n");
}
