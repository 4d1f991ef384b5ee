/*
 * Takes each row of a fault table through the same steps: build a source tree on disk, load the
 * store that fits its layout, optionally damage the tree, then export the mail folders to a PST
 * output. Damage done after the load leaves the store expecting files that are gone when
 * conversion reaches them. The checks compare the summary's code and counts, then look in the
 * detailed log for the exact text of each expected failure. The test needs the PST template
 * resource and is skipped without it.
 */
#include <functional>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/model/ExportFolders.h"
#include "engine/model/FolderType.h"
#include "engine/model/IAssetStore.h"
#include "engine/output/OutputPSTStoreProvider.h"
#include "engine/sources/AppleMailArchiveStore.h"
#include "engine/sources/AppleMailDBStoreV1.h"
#include "engine/sources/AppleMailDBStoreV2.h"
#include "platform/resources.h"
#include "tests/engine/sources/SourceFixtures.h"
#include "tests/engine/sources/SourceStoreTestSupport.h"
#include "tests/support/test_paths.h"

// Whole exports of sources whose files cannot be read, or vanish between the
// load and the conversion: each such message is one failed item whose log
// lines name its file and the reason, and the run goes on.

using namespace TobrinxMIMEEngineCommon;
using namespace source_fixtures;
namespace fs = boost::filesystem;

namespace {

// Appended straight after the closing parenthesis of the reason when searching the log, so a match
// proves that the reason and the error line belong to the same item.
const std::wstring kItemError = L"\r\nERROR : Error occurred while converting this item.";

// The bytes become part of a tree entry such as "1.emlx = ...", and MakeTree looks for " -> " in
// the whole entry before it looks for " = ". Text added here must therefore not contain " -> ", or
// the entry would become a link.
std::string Message(int n) { return EmlxBytes(SimpleMessage("Message " + std::to_string(n)), "1"); }

// Each message opens with its own "From - " line, which is what separates it from the one before.
// Mbox(2) gives two messages with the subjects "Mbox 1" and "Mbox 2".
std::string Mbox(int messages) {
  std::string text;
  for (int n = 1; n <= messages; ++n)
    text += "From - Tue Jan 14 10:20:30 2014\nFrom: a@example.com\nSubject: Mbox " + std::to_string(n) + "\n\nbody\n";
  return text;
}

// Walks depth first and puts a folder before its descendants, so the export receives parents
// first. Folders of other types are left out, but the walk still goes through them to the mail
// folders below.
std::vector<boost::shared_ptr<IAssetFolder>> MailFolders(const boost::shared_ptr<IAssetFolder>& folder) {
  std::vector<boost::shared_ptr<IAssetFolder>> found;
  if (folder->GetType() == FolderType::Mail) found.push_back(folder);
  for (const auto& child : folder->GetSubFolders()) {
    const auto below = MailFolders(child);
    found.insert(found.end(), below.begin(), below.end());
  }
  return found;
}

}  // namespace

TEST(SourceFileFaults, EachUnreadableMessageIsOneFailedItemNamingItsFile) {
  const std::string templatePath = platform::ResourcePath("Template.bin");
  if (!fs::is_regular_file(templatePath)) GTEST_SKIP() << "no generated template";
  enum Layout { kOlder, kNewer, kMailboxes };
  struct Case {
    // Also used as the directory name of both the source tree and the output, so it must be unique
    // in the table and valid in a path.
    const char* name;
    Layout layout;
    std::vector<std::string> tree;
    std::function<void(const fs::path& root)> afterLoad;  // the fault, between load and conversion
    // Failed items are not included here; they are compared with summary.skipped through the size
    // of `failed`.
    long processed;
    // The reason is the operating system's own wording for the error, so it has to match that text
    // exactly.
    std::vector<std::pair<std::string, std::wstring>> failed;  // file below the root, reason
  };
  const std::string v1 = "Acct/Inbox.mbox/Messages/";
  const std::string v2 = "V2/Acct/Inbox.mbox/F2D0D67E-7B19-4C30-B2E9-B58FE4789D51/Data/Messages/";
  const Case cases[] = {
      {"a folder in place of an emlx",
       kOlder,
       {v1 + "1.emlx = " + Message(1), v1 + "2.emlx/", v1 + "3.emlx = " + Message(3),
        "Acct/Later.mbox/Messages/1.emlx = " + Message(1)},
       nullptr,
       3,
       {{v1 + "2.emlx", L"Is a directory"}}},
      {"files deleted after the load, one added",
       kNewer,
       {v2 + "1.emlx = " + Message(1), v2 + "2.emlx = " + Message(2), v2 + "3.emlx = " + Message(3),
        v2 + "4.emlx = " + Message(4), v2 + "5.emlx = " + Message(5)},
       [&](const fs::path& root) {
         // Five messages are loaded, two are deleted and one is added. The expected 4 processed
         // are 1, 3, 4 and the new 6, so the export must pick up a file the load never saw and
         // still report 2 and 5 as failed.
         fs::remove(root / v2 / "2.emlx");
         fs::remove(root / v2 / "5.emlx");
         WriteFile(root / v2 / "6.emlx", Message(6));
       },
       4,
       {{v2 + "2.emlx", L"No such file or directory"}, {v2 + "5.emlx", L"No such file or directory"}}},
      {"the message folder deleted after the load",
       kOlder,
       {v1 + "1.emlx = " + Message(1), v1 + "2.emlx = " + Message(2), "Acct/Later.mbox/Messages/1.emlx = " + Message(1)},
       [&](const fs::path& root) { fs::remove_all(root / v1); },
       1,
       {{v1 + "1.emlx", L"No such file or directory"}, {v1 + "2.emlx", L"No such file or directory"}}},
      {"an mbox that is a folder",
       kMailboxes,
       {"Box.mbox/mbox/", "Other.mbox/mbox = " + Mbox(2)},
       nullptr,
       2,
       {{"Box.mbox/mbox", L"Is a directory"}}},
      {"an mbox deleted after the load; a folder without one",
       kMailboxes,
       {"Box.mbox/mbox = " + Mbox(3), "Other.mbox/mbox = " + Mbox(1), "Plain/"},
       [&](const fs::path& root) { fs::remove(root / "Box.mbox" / "mbox"); },
       1,
       {{"Box.mbox/mbox", L"No such file or directory"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = MakeTree(std::string("faults_export/") + c.name, c.tree);
    boost::shared_ptr<IAssetStore> store;
    // Each layout has its own store class. A new Layout value without a line here would leave the
    // pointer null when Load is called.
    if (c.layout == kOlder) store = boost::make_shared<AppleMailDBStoreV1>(root.string(), L"Apple Mail Database");
    if (c.layout == kNewer) store = boost::make_shared<AppleMailDBStoreV2>(root.string(), L"Apple Mail Database");
    if (c.layout == kMailboxes) store = boost::make_shared<AppleMailArchiveStore>(root.string(), L"Mailboxes");
    // A failed load ends the whole test, not just this row, because nothing after it would make
    // sense.
    ASSERT_EQ(store->Load({}, {}, {}, false, true), 0);
    if (c.afterLoad) c.afterLoad(root);

    const std::string output = test_support::OutputDir(std::string("engine/sources/faults_export/") + c.name);
    const auto provider = boost::make_shared<OutputPSTStoreProvider>(output, std::vector<int>(), 0,
                                                                     L"Apple Mail Export", templatePath);
    const auto logger = boost::make_shared<SplitLogger>();
    ExportSummary summary;
    ExportFolders(summary, {}, MailFolders(store->GetRootFolder()), logger, {}, provider);

    EXPECT_EQ(summary.code, 3) << "completed with errors, not ended";
    EXPECT_EQ(summary.processed, c.processed);
    // An mbox that cannot be opened counts as one failed item, however many messages it held. In
    // the last row Box.mbox had three, yet one skip is expected, and the 1 processed comes from
    // Other.mbox.
    EXPECT_EQ(summary.skipped, static_cast<long>(c.failed.size()));
    const std::wstring kind = c.layout == kMailboxes ? L"mbox" : L"EMLX";
    for (const auto& failed : c.failed)
      EXPECT_NE(logger->file.find(L"Skipped : " + kind + L" file cannot be read: " + (root / failed.first).wstring() +
                                  L" (" + failed.second + L")" + kItemError),
                std::wstring::npos)
          << failed.first << "\n"
          << Utf8(logger->file);
    EXPECT_NE(logger->brief.find(L"Operation completed with acceptable errors."), std::wstring::npos);
  }
}
