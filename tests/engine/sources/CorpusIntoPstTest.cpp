// Every message of the shared MIME corpus through the whole path into a PST:
// attachments (count, names, bytes), bodies with their line ends and the
// recipients, read back by the outside readers, equal what Python's email
// package reads in the source, but for the differences listed with their
// reasons (tests/support/corpus_differences.h).

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/sources/AppleMailArchiveStore.h"
#include "engine/sources/AppleMailDBStoreV1.h"
#include "platform/mime/file_bytes.h"
#include "platform/resources.h"
#include "tests/engine/sources/PstRoundTrip.h"
#include "tests/engine/sources/SourceFixtures.h"
#include "tests/support/corpus_differences.h"
#include "tests/support/email_description.h"
#include "tests/support/test_paths.h"

using namespace TobrinxMIMEEngineCommon;
using namespace source_fixtures;
namespace fs = boost::filesystem;

namespace {

// What the comparison leaves out or reads loosely, and why:
//   - subjects: pypff misreads surrogate pairs (U+1F389 comes out as
//     U+1EF8A), and the subject is no part of this comparison;
//   - in attached messages, which only pffexport reads, attachments carry no
//     MIME type ("-").
std::string Comparable(const std::string& description) {
  std::istringstream lines(description);
  std::string line, out;
  while (std::getline(lines, line)) {
    const size_t indent = line.find_first_not_of(' ');
    if (line.compare(indent, 8, "subject ") == 0) continue;
    if (indent > 0 && line.compare(indent, 11, "attachment ") == 0) {
      const size_t typeEnd = line.find(' ', indent + 11);
      line = line.substr(0, indent + 11) + "-" + line.substr(typeEnd);
    }
    out += line + "\n";
  }
  return out;
}

std::string Slurp(const fs::path& file) {
  std::string bytes;
  EXPECT_TRUE(platform::mime::ReadWholeFile(file.string(), bytes)) << file;
  return bytes;
}

class CorpusIntoPst : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_regular_file(platform::ResourcePath("Template.bin"))) GTEST_SKIP() << "no generated template";
  }
};

TEST_F(CorpusIntoPst, EveryMessageReadsInThePstAsPythonReadsIt) {
  REQUIRE_SHARED(corpus, "corpora/mime");
  std::vector<fs::path> messages, mboxes;
  for (fs::recursive_directory_iterator it(corpus), end; it != end; ++it) {
    if (!fs::is_regular_file(it->path())) continue;
    (it->path().extension() == ".mbox" ? mboxes : messages).push_back(it->path());
  }
  std::sort(messages.begin(), messages.end());
  std::sort(mboxes.begin(), mboxes.end());

  // Each message as the only .emlx of a mailbox of its own; each mbox file
  // as an exported mailbox.
  const fs::path emlxSource = test_support::OutputDir("sources/corpus-pst/emlx");
  std::map<std::string, fs::path> byFolder;
  for (size_t i = 0; i < messages.size(); ++i) {
    const std::string name = "m" + std::to_string(100 + i);
    WriteFile(emlxSource / "Corpus" / (name + ".mbox") / "Messages/1.emlx", EmlxBytes(Slurp(messages[i]), "1"));
    byFolder["Corpus/" + name] = messages[i];
  }
  const fs::path mboxSource = test_support::OutputDir("sources/corpus-pst/mbox");
  for (const fs::path& mbox : mboxes) {
    WriteFile(mboxSource / mbox.filename() / "mbox", Slurp(mbox));
    byFolder[mbox.stem().string()] = mbox;
  }

  std::vector<std::string> files;
  for (const fs::path& file : messages) files.push_back(file.string());
  for (const fs::path& file : mboxes) files.push_back(file.string());
  const auto oracle = test_support::OracleDescriptions(files, true);

  std::vector<std::pair<std::string, std::string>> converted;
  for (const auto& source : {std::make_pair(emlxSource, false), std::make_pair(mboxSource, true)}) {
    boost::shared_ptr<IAssetStore> store;
    if (source.second) store = boost::make_shared<AppleMailArchiveStore>(source.first.string(), L"Mailboxes");
    else store = boost::make_shared<AppleMailDBStoreV1>(source.first.string(), L"Apple Mail Database");
    const std::string pst =
        ConvertStore(store, test_support::OutputDir("sources/corpus-pst/" + source.first.filename().string() + "-pst"));
    ASSERT_FALSE(pst.empty());
    const auto read = PstMessagesByFolder(pst, false);
    converted.insert(converted.end(), read.begin(), read.end());
  }

  std::map<std::string, size_t> seen;
  size_t compared = 0;
  for (const auto& message : converted) {
    const auto source = byFolder.find(message.first);
    ASSERT_NE(source, byFolder.end()) << "a PST folder of no source: " << message.first;
    const size_t index = seen[message.first]++;
    const std::vector<std::string>& expected = oracle.at(source->second.string());
    ASSERT_LT(index, expected.size()) << message.first;
    const std::string relative = fs::relative(source->second, corpus).generic_string();
    EXPECT_EQ(Comparable(test_support::WithKnownDifferences(relative, index, expected[index])),
              Comparable(message.second))
        << relative << " #" << index;
    ++compared;
  }
  size_t total = 0;
  for (const auto& file : oracle) total += file.second.size();
  EXPECT_EQ(compared, total);
}

}  // namespace
