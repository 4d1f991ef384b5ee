#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/model/ExportFolders.h"
#include "engine/model/ExportSummary.h"
#include "engine/output/OutputPSTStoreProvider.h"
#include "engine/output/PSTAssetStore.h"
#include "engine/sources/AppleMailArchiveStore.h"
#include "engine/sources/AppleMailDBStoreV1.h"
#include "engine/sources/AppleMailDBStoreV2.h"
#include "tests/engine/output/ConverterFixtures.h"
#include "tests/support/outside_readers.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_paths.h"

namespace {

using namespace TobrinxMIMEEngineCommon;
namespace fs = boost::filesystem;

void CollectFolders(const boost::shared_ptr<IAssetFolder>& folder, std::vector<boost::shared_ptr<IAssetFolder>>& all) {
  for (const boost::shared_ptr<IAssetFolder>& child : folder->GetSubFolders()) {
    all.push_back(child);
    CollectFolders(child, all);
  }
}

// Converts every folder of a generated source through the export driver into
// PST files of the shipped template, then judges them with the outside tools:
// pstcheck.py must find no error, and mailgen's compare must pass every folder
// and message of the source's manifest.
void ConvertAndCompare(const std::string& sourceName, const boost::shared_ptr<IAssetStore>& store, bool withRoot) {
  ASSERT_EQ(store->Load({}, {}, {}, false, true), 0);
  std::vector<boost::shared_ptr<IAssetFolder>> folders;
  if (withRoot) folders.push_back(store->GetRootFolder());
  CollectFolders(store->GetRootFolder(), folders);

  const std::string out = test_support::OutputDir("engine/output/sources_" + sourceName);
  const auto provider = boost::make_shared<OutputPSTStoreProvider>(out, std::vector<int>(), 0, L"Apple Mail Export",
                                                                   converter_test::TemplatePath(true));
  ExportSummary summary;
  ExportFolders(summary, {}, folders, {}, {}, provider);
  if (provider->GetCurrentStore()) provider->GetCurrentStore()->Close({}, {});
  EXPECT_NE(summary.code, 2);

  // Empty folders do not survive in the shared copy of the sources: the
  // manifest is compared without the folders whose source is not there.
  const std::string manifest = (fs::path(out) / "present-folders.json").string();
  const test_support::ToolResult filtered = test_support::RunTool(
      {"/usr/bin/python3", "-c",
       "import json, os, sys\n"
       "m = json.load(open(sys.argv[1]))\n"
       "m['folders'] = [f for f in m['folders'] if os.path.exists(os.path.join(sys.argv[2], f['source']))]\n"
       "json.dump(m, open(sys.argv[3], 'w'))\n",
       test_support::SharedPath("corpora/sources/" + sourceName + "/MANIFEST.json"),
       test_support::SharedPath("corpora/sources/" + sourceName), manifest});
  ASSERT_EQ(filtered.exit_code, 0) << filtered.output;

  std::vector<std::string> command = {"/usr/bin/python3", test_support::SharedPath("tools/mailgen.py"), "compare",
                                      manifest};
  for (fs::directory_iterator it(out), end; it != end; ++it) {
    if (it->path().extension() != ".pst") continue;
    command.push_back(it->path().string());
    const test_support::ToolResult checked =
        test_support::RunTool({"/usr/bin/python3", test_support::SharedPath("tools/pstcheck.py"), it->path().string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
    EXPECT_OUTSIDE_READERS_AGREE(it->path().string(),
                                 test_support::OutputDir("engine/output/readers_" + sourceName + "_" +
                                                         it->path().stem().string()));
  }
  ASSERT_GT(command.size(), 4u) << "no PST written";
  const test_support::ToolResult compared = test_support::RunTool(command);
  ASSERT_NE(compared.output.find(" passed, "), std::string::npos) << compared.output;

  // Differences that are not the converter's, each with its reason:
  const std::vector<std::string> known = {
      // pypff reads the surrogate pair D83C DF89 that the PST holds for
      // U+1F389 as U+1EF8A; the stored UTF-16LE bytes are right.
      "subject = 'Encoded subject 7: Emoji \\U0001ef8a launch party'",
      // A cut part without its .emlxpart is filled from the decoded copy in
      // the mailbox's Attachments folder; the manifest models readers that
      // never look there and expects the part empty.
      "'Partial: one .emlxpart missing (uncached)' V2/IMAP-jane.doe@imap.example.com/Archive.mbox/2019.mbox/Q1.mbox/"
      "D2E29500-D121-4A77-B5C5-E2689FB1CCB7/Data/8/Messages/8070.partial.emlx]: attachment_bytes = 7000, expected 3000",
      "'Partial: inline image part missing' V2/IMAP-jane.doe@imap.example.com/Project Notes v2.1.mbox/"
      "3963FF01-A12D-40BE-89E8-783B9FF89252/Data/8/Messages/8402.partial.emlx]: attachment_bytes = 3551, expected 0",
      "'Partial: inline image part missing' V2/IMAP-jane.doe@imap.example.com/Project Notes v2.1.mbox/"
      "3963FF01-A12D-40BE-89E8-783B9FF89252/Data/8/Messages/8402.partial.emlx]: names = ['image001.png'], expected []",
  };
  std::istringstream lines(compared.output);
  std::string line;
  int failures = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("FAIL ", 0) != 0) continue;
    bool isKnown = false;
    for (const std::string& k : known) isKnown |= line.find(k) != std::string::npos;
    if (!isKnown) {
      ++failures;
      ADD_FAILURE() << line;
    }
  }
  EXPECT_EQ(failures, 0) << compared.output;
}

TEST(ConvertGeneratedSources, OlderLayout) {
  REQUIRE_SHARED(source, "corpora/sources/v1");
  if (converter_test::TemplatePath(true).empty()) GTEST_SKIP() << "no generated template";
  ConvertAndCompare("v1", boost::make_shared<AppleMailDBStoreV1>(source, L"Apple Mail Database"), false);
}

TEST(ConvertGeneratedSources, NewerLayout) {
  REQUIRE_SHARED(source, "corpora/sources/v2");
  if (converter_test::TemplatePath(true).empty()) GTEST_SKIP() << "no generated template";
  ConvertAndCompare("v2", boost::make_shared<AppleMailDBStoreV2>(source, L"Apple Mail Database"), false);
}

TEST(ConvertGeneratedSources, ExportedMailboxes) {
  REQUIRE_SHARED(source, "corpora/sources/mbox");
  if (converter_test::TemplatePath(true).empty()) GTEST_SKIP() << "no generated template";
  ConvertAndCompare("mbox", boost::make_shared<AppleMailArchiveStore>(source, L"Apple Mail Database"), true);
}

}  // namespace
