#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "engine/sources/EmlxFile.h"
#include "engine/sources/LoadPartialParts.h"
#include "engine/sources/MboxFormat.h"
#include "engine/sources/MboxMessageReader.h"
#include "engine/sources/RepairMessage.h"
#include "platform/mime/email.h"
#include "platform/mime/file_bytes.h"
#include "platform/mime/mime_entity.h"
#include "tests/support/corpus_differences.h"
#include "tests/support/email_description.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = boost::filesystem;
using platform::mime::Email;
using platform::mime::MimeEntity;

const TobrinxMIMEEngineCommon::LocalOffsetFunction kUtc = [](const std::tm&) { return 0L; };

// The message as the converter gets it from an .emlx file: loaded, repaired,
// then read by the kit from the repaired tree (`direct`) and from a second
// parse of the tree's text (`reparsed`).
struct Readings {
  std::string direct;
  std::string reparsed;
};

// `emlx` (a path) completes the message from its .emlxpart files and the
// Attachments folder, as the .emlx item does.
Readings ReadRepaired(const std::string& bytes, const fs::path& emlx = fs::path()) {
  MimeEntity mime;
  mime.LoadMime(bytes);
  TobrinxMIMEEngineCommon::RepairMessage(mime, kUtc);
  if (!emlx.empty()) {
    std::vector<size_t> partPath;
    TobrinxMIMEEngineCommon::LoadPartialParts(
        mime, partPath, fs::path(TobrinxMIMEEngineCommon::EmlxMessageId(emlx.filename().string())).wstring(),
        emlx.parent_path().wstring());
  }
  Readings readings;
  Email reparsed;
  EXPECT_TRUE(reparsed.LoadMime(mime.GetMime()));
  readings.reparsed = test_support::DescribeEmail(reparsed) + "header " + reparsed.Header();
  Email direct;
  EXPECT_TRUE(direct.LoadFrom(mime));
  readings.direct = test_support::DescribeEmail(direct) + "header " + direct.Header();
  return readings;
}

// The messages of an mbox file as the mbox item hands them to the kit: cut
// by the mbox reader, with CR LF line ends and one ">" of quoting removed.
std::vector<std::string> MboxMessages(const std::string& path) {
  std::vector<std::string> messages;
  TobrinxMIMEEngineCommon::MboxMessageReader reader(path);
  std::vector<char> bytes;
  unsigned long long size = 0;
  while (reader.Next(bytes, size) == TobrinxMIMEEngineCommon::MboxMessageReader::kMessage) {
    std::ostringstream crlf;
    TobrinxMIMEEngineCommon::WriteMboxBodyCrlf(bytes.data(), bytes.data() + bytes.size(), crlf);
    messages.push_back(crlf.str());
  }
  return messages;
}

std::string FileBytes(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(platform::mime::ReadWholeFile(path, bytes)) << path;
  return bytes;
}

// Every message of the MIME corpus, each file's messages in order.
std::vector<std::pair<fs::path, std::vector<std::string>>> CorpusMessages(const std::string& root) {
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
    if (fs::is_regular_file(it->path())) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::pair<fs::path, std::vector<std::string>>> messages;
  for (const fs::path& file : files) {
    messages.emplace_back(file, file.extension() == ".mbox" ? MboxMessages(file.string())
                                                           : std::vector<std::string>{FileBytes(file.string())});
  }
  return messages;
}

// The parsed message shares the repaired tree unless content was replaced:
// over every message of the corpora (MIME messages, Apple Mail samples and
// the generated sources) it reads exactly as a second parse of the
// repaired message's text would.
TEST(CorpusRepair, EveryMessageReadsTheSameWithoutTheSecondParse) {
  REQUIRE_SHARED(root, "corpora");
  size_t count = 0;
  for (const auto& file : CorpusMessages(root + "/mime")) {
    for (size_t i = 0; i < file.second.size(); ++i) {
      const Readings readings = ReadRepaired(file.second[i]);
      EXPECT_EQ(readings.reparsed, readings.direct) << file.first << " #" << i;
      ++count;
    }
  }
  for (const char* folder : {"apple-mail", "sources"}) {
    for (fs::recursive_directory_iterator it(root + "/" + folder), end; it != end; ++it) {
      const fs::path& file = it->path();
      if (!fs::is_regular_file(file)) continue;
      if (file.filename() == "mbox") {
        for (const std::string& message : MboxMessages(file.string())) {
          const Readings readings = ReadRepaired(message);
          EXPECT_EQ(readings.reparsed, readings.direct) << file;
          ++count;
        }
      } else if (file.extension() == ".emlx" && file.filename().string().compare(0, 2, "._") != 0) {
        const TobrinxMIMEEngineCommon::EmlxFileContents emlx = TobrinxMIMEEngineCommon::ReadEmlxFile(file.string());
        if (emlx.oversized) continue;
        const Readings readings = ReadRepaired(emlx.message, file);
        EXPECT_EQ(readings.reparsed, readings.direct) << file;
        ++count;
      }
    }
  }
  EXPECT_GE(count, 240u);
}

// Bodies (with their line ends), related items, attachments (names and
// bytes), recipients and attached messages, depth first, as Python's email
// package reads them (tests/support/email_oracle.py), but for the known
// differences (tests/support/corpus_differences.h).
TEST(CorpusRepair, FindsBodiesRelatedItemsAttachmentsAndAttachedMessages) {
  REQUIRE_SHARED(root, "corpora/mime");
  const auto corpus = CorpusMessages(root);
  std::vector<std::string> files;
  for (const auto& file : corpus) files.push_back(file.first.string());
  const auto oracle = test_support::OracleDescriptions(files, false);
  for (const auto& file : corpus) {
    const std::vector<std::string>& expected = oracle.at(file.first.string());
    const std::string relative = fs::relative(file.first, root).generic_string();
    ASSERT_EQ(expected.size(), file.second.size()) << relative;
    for (size_t i = 0; i < expected.size(); ++i) {
      MimeEntity mime;
      mime.LoadMime(file.second[i]);
      TobrinxMIMEEngineCommon::RepairMessage(mime, kUtc);
      Email email;
      ASSERT_TRUE(email.LoadFrom(mime));
      EXPECT_EQ(test_support::WithKnownDifferences(relative, i, expected[i]), test_support::DescribeEmail(email))
          << relative << " #" << i;
    }
  }
}

TEST(CorpusRepair, RewritesBrokenHeaders) {
  REQUIRE_SHARED(root, "corpora/mime/messages/error_emails");
  struct Case {
    const char* file;
    const char* header;
    const char* value;
  };
  const Case cases[] = {
      {"bad_date_header2.eml", "Date", "Wed, 15 Dec 2010 59:10:00 -0500"},
      {"bad_date_header.eml", "Date", "Sun, 00 Jan 1900 00:00:00 GMT"},  // folded value "<HR>"
      {"empty_group_lists.eml", "Date", "Thu, 03 Dec 2009 10:50:22 -0800"},
      {"weird_to_header.eml", "To", "\"\" < user-example@aol.com>,\"\" < e-s-a-s-2200@app.ar.com>"},
      {"cant_parse_from.eml", "From", "\"Apple\" < News@InsideApple.Apple.com>"},
      {"empty_group_lists.eml", "To", ""},  // an empty group
  };
  for (const Case& c : cases) {
    MimeEntity mime;
    ASSERT_TRUE(mime.LoadMime(FileBytes(root + "/" + c.file)));
    TobrinxMIMEEngineCommon::RepairMessage(mime, kUtc);
    std::string value;
    ASSERT_TRUE(mime.GetHeaderField(c.header, value)) << c.file;
    EXPECT_EQ(c.value, value) << c.file;
  }
}

}  // namespace
