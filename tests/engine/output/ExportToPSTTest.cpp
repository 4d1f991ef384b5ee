/*
 * Builds source stores in memory, exports their folders through ExportFolders into an
 * OutputPSTStoreProvider, and reads the resulting files back. Each test lists the folders with
 * AllFolders, gives the provider a directory, a size limit, a base name and a template, and then
 * compares the run's summary, the names of the files and the subjects in each folder. The item
 * actions in the source decide which items fail and which ones commit, and with a size limit the
 * commits decide where a file ends.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/model/ExportFolders.h"
#include "engine/model/FolderType.h"
#include "engine/model/ILogger.h"
#include "engine/output/OutputPSTStoreProvider.h"
#include "engine/output/PSTAssetStore.h"
#include "tests/engine/output/OutputFixtures.h"
#include "tests/support/test_paths.h"

// Whole exports of scripted source stores through the export driver into
// real PST files, read back with our reader and judged by the outside tools.

namespace {

using namespace TobrinxMIMEEngineCommon;
using namespace output_test;
namespace fs = boost::filesystem;

const wchar_t kBaseName[] = L"Apple Mail Export";

// Keeps only the texts meant for the brief log and joins them with nothing between, so a search
// can match text that came from several calls.
class BriefLog final : public ILogger {
 public:
  void Log(const std::wstring& text, bool toBrief, bool) override {
    if (toBrief) brief += text;
  }
  void Flush() override {}
  std::wstring brief;
};

// Sorted because a directory iterator has no fixed order. Every entry is listed whatever its
// extension, so a leftover temporary file also makes a comparison fail. A space sorts before a
// dot, which puts "Apple Mail Export (1).pst" ahead of "Apple Mail Export.pst".
std::vector<std::string> PstFilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Lists the root first, then each child followed at once by everything below it, so a parent
// always comes before its subfolders.
std::vector<boost::shared_ptr<IAssetFolder>> AllFolders(
    const boost::shared_ptr<IAssetFolder>& root) {
  std::vector<boost::shared_ptr<IAssetFolder>> all{root};
  for (const boost::shared_ptr<IAssetFolder>& child : root->GetSubFolders()) {
    const auto below = AllFolders(child);
    all.insert(all.end(), below.begin(), below.end());
  }
  return all;
}

// Both ends are included: (L"Inbox", 3, 5) gives "Inbox 3", "Inbox 4" and "Inbox 5".
std::vector<std::wstring> Subjects(const std::wstring& prefix, int first, int last) {
  std::vector<std::wstring> subjects;
  for (int n = first; n <= last; ++n) subjects.push_back(prefix + L" " + std::to_wstring(n));
  return subjects;
}

// Two source stores with nested folders, names that are no file names (empty,
// path-like, a backslash, characters beyond the BMP), case variants of one
// name, and a failing item, exported without a size limit into one file.
TEST(ExportToPST, NestedStoresIntoOneFile) {
  const auto apple = boost::make_shared<SourceStore>(L"Apple Mail");
  const auto appleRoot = boost::make_shared<SourceFolder>(L"Mail", FolderType::Generic, apple);
  apple->SetRoot(appleRoot);
  const auto work = AddSourceFolder(appleRoot, L"Work", FolderType::Generic);
  AddSourceFolder(work, L"INBOX", FolderType::Mail)
      ->AddItems(L"Work inbox", 3, {{2, ItemAction::Fail}});
  const auto projects = AddSourceFolder(work, L"Projects", FolderType::Mail);
  projects->AddItems(L"Projects", 1);
  AddSourceFolder(projects, L"", FolderType::Mail)->AddItems(L"Unnamed", 2);
  AddSourceFolder(projects, L"../../etc", FolderType::Mail)->AddItems(L"Dots", 1);
  const auto home = AddSourceFolder(appleRoot, L"Home\\Family", FolderType::Generic);
  AddSourceFolder(home, L"Inbox", FolderType::Mail)->AddItems(L"Home inbox", 2);
  AddSourceFolder(home, L"\U0001F600 \u00dcn\u00efcode/x:y", FolderType::Mail)
      ->AddItems(L"Smile", 1);

  const auto mbox = boost::make_shared<SourceStore>(L"Exported Mailboxes");
  const auto mboxRoot = boost::make_shared<SourceFolder>(L"Export", FolderType::Generic, mbox);
  mbox->SetRoot(mboxRoot);
  AddSourceFolder(mboxRoot, L"inbox", FolderType::Mail)->AddItems(L"Mbox inbox", 2);
  AddSourceFolder(mboxRoot, L"WORK", FolderType::Mail)->AddItems(L"Mbox work", 2);

  // The folders of both stores go into one run, the first store's ahead of the second's, so its
  // "Work" already exists when "WORK" arrives and gives the merged folder its spelling.
  std::vector<boost::shared_ptr<IAssetFolder>> selected = AllFolders(appleRoot);
  const auto more = AllFolders(mboxRoot);
  selected.insert(selected.end(), more.begin(), more.end());

  const std::string dir = test_support::OutputDir("engine/output/export_nested");
  const auto provider = boost::make_shared<OutputPSTStoreProvider>(dir, std::vector<int>(), 0,
                                                                   kBaseName, UnicodeTemplate());
  const auto log = boost::make_shared<BriefLog>();
  ExportSummary summary;
  ExportFolders(summary, boost::make_shared<RecordingPresenter>(), selected, log, {}, provider);

  EXPECT_EQ(3, summary.code);  // one item failed
  // The sources hold 3 + 1 + 2 + 1 + 2 + 1 = 10 items in the first store and 2 + 2 = 4 in the
  // second. One of the 14 fails, which leaves 13 processed and 1 skipped.
  EXPECT_EQ(13, summary.processed);
  EXPECT_EQ(1, summary.skipped);
  EXPECT_EQ(std::vector<std::string>{"Apple Mail Export.pst"},
            PstFilesIn(dir));  // no name became a path
  EXPECT_NE(std::wstring::npos,
            log->brief.find(L"Saved As: Apple Mail Export.pst\\Top of Personal Folders\\Work\\"
                            L"Projects\\-- NO NAME --"));

  const std::string path = (fs::path(dir) / "Apple Mail Export.pst").string();
  const PstTree tree = ReadPstTree(path);
  struct Expected {
    const wchar_t* path;
    std::vector<std::wstring> subjects;
  };
  // The source roots "Mail" and "Export" do not appear; their children stand at the top of the
  // file. Names are matched under one parent only, so "inbox" of the second store stays apart from
  // "Work > INBOX" and "Home\Family > Inbox". A backslash or slash inside a name is part of that
  // name, while " > " separates the levels of a path.
  const Expected expected[] = {
      {L"Deleted Items", {}},
      {L"Work", Subjects(L"Mbox work", 1, 2)},  // WORK of the second store, matched ignoring case
      {L"Work > INBOX", Subjects(L"Work inbox", 1, 3)},  // the failed item's message stays
      {L"Work > Projects", Subjects(L"Projects", 1, 1)},
      {L"Work > Projects > -- NO NAME --", Subjects(L"Unnamed", 1, 2)},
      {L"Work > Projects > ../../etc", Subjects(L"Dots", 1, 1)},
      {L"Home\\Family", {}},
      {L"Home\\Family > Inbox", Subjects(L"Home inbox", 1, 2)},
      {L"Home\\Family > \U0001F600 \u00dcn\u00efcode/x:y", Subjects(L"Smile", 1, 1)},
      {L"inbox", Subjects(L"Mbox inbox", 1, 2)},
  };
  // Together with the lookup of each path below, the equal count shows that the file holds these
  // folders and no others.
  EXPECT_EQ(sizeof expected / sizeof expected[0], tree.folders.size());
  for (const Expected& e : expected) {
    // Each wide character is cut to one char, which is enough for a label in a failure message.
    // Names outside ASCII come out garbled there, but the lookups use the wide path.
    SCOPED_TRACE(std::string(e.path, e.path + std::wcslen(e.path)));
    // An ASSERT, because at() on the next line throws for a missing path. It ends the test, so the
    // folders after it are not compared.
    ASSERT_EQ(1u, tree.folders.count(e.path));
    const PstTree::Folder& folder = tree.folders.at(e.path);
    EXPECT_EQ(L"IPF.Note", folder.containerClass);
    EXPECT_EQ(e.subjects, folder.subjects);
    EXPECT_EQ(e.subjects.size(), folder.contentCount);
    // Each message is expected to be unread, so this equals the content count, and both are 0 for
    // folders that only hold other folders.
    EXPECT_EQ(e.subjects.size(), folder.unreadCount);
  }
  EXPECT_EQ("", CheckWithOutsideTools(path));
}

// A limit of one byte past the template: the file splits after each item
// whose commit made it grow, in the middle of a folder; each file holds the
// folder path again, the next folder goes on in the current file, and the
// run's counters go on.
TEST(ExportToPST, SizeLimitSplitsIntoFilesThatContinueThePath) {
  const auto apple = boost::make_shared<SourceStore>(L"Apple Mail");
  const auto root = boost::make_shared<SourceFolder>(L"Mail", FolderType::Generic, apple);
  apple->SetRoot(root);
  const auto account = AddSourceFolder(root, L"", FolderType::Generic);
  const auto inbox = AddSourceFolder(account, L"INBOX", FolderType::Mail);
  // Item 2 commits and takes the file over the limit, so the first file ends with items 1 and 2.
  // Items 3 to 5 go into the second file, where the failed item 4 still leaves its message. The
  // first item of "Sent/Old" commits there and ends that file too, so its second item opens a
  // third.
  inbox->AddItems(L"Inbox", 5, {{2, ItemAction::ConvertCommit}, {4, ItemAction::Fail}});
  AddSourceFolder(account, L"Sent/Old", FolderType::Mail)
      ->AddItems(L"Sent", 2, {{1, ItemAction::ConvertCommit}});

  const std::string dir = test_support::OutputDir("engine/output/export_split");
  // The limit is taken from the template's real size, so the test holds when the template is
  // rebuilt with another size.
  const long limit = static_cast<long>(fs::file_size(UnicodeTemplate())) + 1;
  const auto provider = boost::make_shared<OutputPSTStoreProvider>(dir, std::vector<int>(), limit,
                                                                   kBaseName, UnicodeTemplate());
  const auto log = boost::make_shared<BriefLog>();
  ExportSummary summary;
  ExportFolders(summary, {}, AllFolders(root), log, {}, provider);

  EXPECT_EQ(3, summary.code);  // the failed item, not the splits
  // Of the 5 + 2 = 7 items one fails, so 6 are processed over the three files.
  EXPECT_EQ(6, summary.processed);
  EXPECT_EQ(1, summary.skipped);
  // These are the counts once INBOX is done: 5 items less the failed one. The split after item 2
  // did not set them back to zero.
  EXPECT_NE(std::wstring::npos,
            log->brief.find(L"Processed Item Count: 4\r\nSkipped Item Count: 1"));
  EXPECT_NE(std::wstring::npos,
            log->brief.find(L"Saved As: Apple Mail Export (1).pst\\Top of Personal Folders\\"
                            L"-- NO NAME --\\INBOX"));

  const std::vector<std::string> files{"Apple Mail Export (1).pst", "Apple Mail Export (2).pst",
                                       "Apple Mail Export.pst"};
  // Stops the test on a wrong set of files, since the loop below opens each one by name.
  ASSERT_EQ(files, PstFilesIn(dir));
  const struct {
    const char* file;
    const wchar_t* folder;
    std::vector<std::wstring> subjects;
  } expected[] = {
      {"Apple Mail Export.pst", L"-- NO NAME -- > INBOX", Subjects(L"Inbox", 1, 2)},
      {"Apple Mail Export (1).pst", L"-- NO NAME -- > INBOX", Subjects(L"Inbox", 3, 5)},
      {"Apple Mail Export (1).pst", L"-- NO NAME -- > Sent/Old", Subjects(L"Sent", 1, 1)},
      {"Apple Mail Export (2).pst", L"-- NO NAME -- > Sent/Old", Subjects(L"Sent", 2, 2)},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.file);
    const std::string path = (fs::path(dir) / e.file).string();
    const PstTree tree = ReadPstTree(path);
    EXPECT_EQ(fs::path(e.file).wstring(), tree.storeName);
    // File (1) holds both source folders, so with Deleted Items and "-- NO NAME --" it has 4. The
    // other two hold one source folder each and have 3.
    const std::size_t folders = std::string(e.file) == "Apple Mail Export (1).pst" ? 4 : 3;
    EXPECT_EQ(folders, tree.folders.size());  // with Deleted Items and the account
    ASSERT_EQ(1u, tree.folders.count(e.folder));
    EXPECT_EQ(e.subjects, tree.folders.at(e.folder).subjects);
    EXPECT_EQ(e.subjects.size(), tree.folders.at(e.folder).contentCount);
    EXPECT_EQ("", CheckWithOutsideTools(path));
  }
}

// The same split in an ANSI file: the template decides the variant.
TEST(ExportToPST, AnsiTemplateGivesAnsiFiles) {
  const auto apple = boost::make_shared<SourceStore>(L"Apple Mail");
  const auto root = boost::make_shared<SourceFolder>(L"Mail", FolderType::Generic, apple);
  apple->SetRoot(root);
  AddSourceFolder(root, L"Inbox", FolderType::Mail)
      ->AddItems(L"Item", 3, {{1, ItemAction::ConvertCommit}});

  const std::string dir = test_support::OutputDir("engine/output/export_ansi");
  // Item 1 commits and closes the first file. Items 2 and 3 have no such action, so they share the
  // second file and no third one appears.
  const long limit = static_cast<long>(fs::file_size(AnsiTemplate())) + 1;
  const auto provider = boost::make_shared<OutputPSTStoreProvider>(dir, std::vector<int>(), limit,
                                                                   kBaseName, AnsiTemplate());
  ExportSummary summary;
  ExportFolders(summary, {}, AllFolders(root), {}, {}, provider);
  // A split alone leaves the code at 0; the 3 in the tests above comes from a failed item.
  EXPECT_EQ(0, summary.code);
  EXPECT_EQ(3, summary.processed);
  EXPECT_FALSE(provider->GetCurrentStore()->IsUnicode());
  const std::vector<std::string> files{"Apple Mail Export (1).pst", "Apple Mail Export.pst"};
  ASSERT_EQ(files, PstFilesIn(dir));
  // The names are sorted, so files[1] is the first file written and files[0] the one that
  // continues it.
  EXPECT_EQ(Subjects(L"Item", 1, 1),
            ReadPstTree((fs::path(dir) / files[1]).string()).folders.at(L"Inbox").subjects);
  EXPECT_EQ(Subjects(L"Item", 2, 3),
            ReadPstTree((fs::path(dir) / files[0]).string()).folders.at(L"Inbox").subjects);
  for (const std::string& file : files)
    EXPECT_EQ("", CheckWithOutsideTools((fs::path(dir) / file).string())) << file;
}

}  // namespace
