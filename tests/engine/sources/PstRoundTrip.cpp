/*
 * Carries a source store through the export into a PST file and turns what an outside reader
 * prints about that file into strings a test can search. `ConvertStore` loads the store, exports
 * its folders and closes the PST before it returns the path, which the reading functions then pass
 * to a Python script. Failures are recorded with EXPECT, since ASSERT cannot be used in functions
 * that return a value; callers therefore have to check for an empty path themselves.
 */
#include "tests/engine/sources/PstRoundTrip.h"

#include <sstream>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/model/ExportFolders.h"
#include "engine/model/ExportSummary.h"
#include "engine/model/IAssetFolder.h"
#include "engine/output/OutputPSTStoreProvider.h"
#include "engine/output/PSTAssetStore.h"
#include "platform/resources.h"
#include "tests/support/email_description.h"
#include "tests/support/run_tool.h"

namespace source_fixtures {
namespace {

namespace fs = boost::filesystem;
using namespace TobrinxMIMEEngineCommon;

// Lists a folder before its children, depth first, so the export gets every parent ahead of its
// subfolders.
void CollectFolders(const boost::shared_ptr<IAssetFolder>& folder, std::vector<boost::shared_ptr<IAssetFolder>>& all) {
  all.push_back(folder);
  for (const boost::shared_ptr<IAssetFolder>& child : folder->GetSubFolders()) CollectFolders(child, all);
}

}  // namespace

std::string ConvertStore(const boost::shared_ptr<IAssetStore>& store, const std::string& outputDir) {
  // Loading comes first: the folder tree is read from the store right after it.
  EXPECT_EQ(store->Load({}, {}, {}, false, true), 0);
  fs::create_directories(outputDir);
  std::vector<boost::shared_ptr<IAssetFolder>> folders;
  CollectFolders(store->GetRootFolder(), folders);
  const auto provider = boost::make_shared<OutputPSTStoreProvider>(outputDir, std::vector<int>(), 0,
                                                                   L"Apple Mail Export",
                                                                   platform::ResourcePath("Template.bin"));
  ExportSummary summary;
  ExportFolders(summary, {}, folders, {}, {}, provider);
  // The last store may still be open after the export. It is closed here so that the reader finds
  // a finished file; there may be none to close.
  if (provider->GetCurrentStore()) provider->GetCurrentStore()->Close({}, {});
  EXPECT_NE(summary.code, 2);
  // The name repeats the one given to the provider above, and the two must change together.
  const fs::path pst = fs::path(outputDir) / "Apple Mail Export.pst";
  return fs::exists(pst) ? pst.string() : std::string();
}

std::vector<std::pair<std::string, std::string>> PstMessagesByFolder(const std::string& pst, bool envelope) {
  std::vector<std::string> command = {"/usr/bin/python3", test_support::SupportScript("pst_messages.py")};
  if (envelope) command.push_back("--envelope");
  command.push_back(pst);
  const test_support::ToolResult read = test_support::RunTool(command);
  EXPECT_EQ(read.exit_code, 0) << read.output;
  std::vector<std::pair<std::string, std::string>> messages;
  std::istringstream lines(read.output);
  std::string line;
  while (std::getline(lines, line)) {
    // A line such as "=== 3 Acct/Inbox" opens a message. The search from position 4 finds the
    // blank after the number, and all that follows is the folder path, blanks included; without
    // that blank the path is empty.
    if (line.compare(0, 4, "=== ") == 0) {
      const size_t blank = line.find(' ', 4);
      messages.emplace_back(blank == std::string::npos ? std::string() : line.substr(blank + 1), std::string());
    } else if (!messages.empty()) {
      // The line end is put back after every line, so callers can search for whole lines, the last
      // one too. Output before the first "=== " line is dropped.
      messages.back().second += line + "\n";
    }
  }
  return messages;
}

std::vector<std::string> PstMessages(const std::string& pst, bool envelope) {
  std::vector<std::string> descriptions;
  for (const auto& message : PstMessagesByFolder(pst, envelope)) descriptions.push_back(message.second);
  return descriptions;
}

std::vector<std::string> SplitDescriptions(const std::string& output) {
  std::vector<std::string> descriptions;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // Whatever follows the marker on its line is ignored here.
    if (line.compare(0, 4, "=== ") == 0) descriptions.emplace_back();
    else if (!descriptions.empty()) descriptions.back() += line + "\n";
  }
  return descriptions;
}

}  // namespace source_fixtures
