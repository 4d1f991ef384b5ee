// The mbox folders as destinations: sub-folders made on disk, items appended
// to the mbox files, and a whole source converted into exported mailboxes and
// read back by our own mbox source and by Python's mailbox module.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>
#include <gtest/gtest.h>

#include "engine/model/ExportFolders.h"
#include "engine/model/FolderType.h"
#include "engine/model/IEmailAsset.h"
#include "engine/model/ILogger.h"
#include "engine/model/IOutputStoreProvider.h"
#include "engine/sources/AppleMailArchiveAssetFolder.h"
#include "engine/sources/AppleMailArchiveStore.h"
#include "engine/sources/AppleMailAssetFolderV1.h"
#include "engine/sources/AppleMailDBStoreV1.h"
#include "engine/sources/AppleMailDBStoreV2.h"
#include "tests/engine/sources/SourceFixtures.h"
#include "tests/engine/sources/SourceStoreTestSupport.h"
#include "tests/support/permissions_enforced.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_paths.h"

using namespace TobrinxMIMEEngineCommon;
using namespace source_fixtures;
namespace fs = boost::filesystem;

namespace {

// Mirrors every source folder into one store of exported mailboxes.
class MirroringProvider : public IOutputStoreProvider {
 public:
  explicit MirroringProvider(const boost::shared_ptr<IAssetStoreMutable>& store) : store_(store) {}
  boost::shared_ptr<IAssetFolderMutable> GetDestinationFolder(const boost::shared_ptr<IAssetFolder>& source) override {
    return store_->MirrorFolderPath(source);
  }
  std::string GetOutputPath() const override { return store_->GetPath(); }

 private:
  boost::shared_ptr<IAssetStoreMutable> store_;
};

const boost::weak_ptr<IAssetStoreMutable> kNoStore;
const boost::shared_ptr<IAssetFolder> kNoParent;

boost::shared_ptr<AppleMailArchiveAssetFolder> ArchiveFolder(const fs::path& path) {
  return boost::make_shared<AppleMailArchiveAssetFolder>(path.string(), L"", kNoStore, kNoParent);
}

// A source folder over an mbox file holding `mbox`.
boost::shared_ptr<AppleMailArchiveAssetFolder> SourceFolder(const fs::path& dir, const std::string& mbox) {
  WriteFile(dir / "Source.mbox" / "mbox", mbox);
  return ArchiveFolder(dir / "Source");
}

std::string Entry(const std::string& subject, const std::string& body = "Hello.\n") {
  return "From - Tue Jan 14 10:20:30 2014\nFrom: ann@example.com\nSubject: " + subject +
         "\nDate: Tue, 14 Jan 2014 10:20:30 +0100\n\n" + body;
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file.string(), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// An item's MIME bytes as a reader of any mbox should give them back: line
// ends LF, no trailing line end.
std::string Normalised(IEmailAsset& item) {
  std::ostringstream mime;
  item.WriteMime(mime);
  std::string text;
  const std::string raw = mime.str();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r') {
      text += '\n';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      text += raw[i];
    }
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::vector<std::string> Messages(const boost::shared_ptr<IAssetFolder>& folder) {
  std::vector<std::string> messages;
  folder->Rewind();
  while (const auto result = folder->GetNextAsset()) {
    const auto item = boost::dynamic_pointer_cast<IEmailAsset>(result->GetAsset());
    if (item && item->HasContent()) messages.push_back(Normalised(*item));
  }
  return messages;
}

std::vector<std::string> Subjects(const boost::shared_ptr<IAssetFolder>& folder) {
  std::vector<std::string> subjects;
  for (const ReadItem& item : ReadAllItems(folder)) subjects.push_back(SplitDescription(item.description).subject);
  return subjects;
}

ImportState Import(const boost::shared_ptr<IAssetFolderMutable>& dest, const boost::shared_ptr<IAssetFolder>& source,
                   const boost::shared_ptr<ILogger>& logger = {}) {
  source->Rewind();
  return dest->ImportFrom(source, {}, logger, {}, ImportState{2, 0, 0, 0});
}

// Every entry below `dir`, relative to it, sorted.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> entries;
  for (fs::recursive_directory_iterator it(dir), end; it != end; ++it)
    entries.push_back(it->path().string().substr(dir.string().size() + 1));
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Converts every mail folder below the source store's root into a new store
// of exported mailboxes through the export driver, then reads that store back
// with our own mbox source and with Python's mailbox module: the same folder
// tree, and in each folder the same messages in the same order.
void RoundTrip(const std::string& name, const boost::shared_ptr<IAssetStore>& source) {
  ASSERT_EQ(source->Load({}, {}, {}, false, true), 0);
  const FolderMap sourceFolders = CollectFolders(source->GetRootFolder(), false);
  std::vector<boost::shared_ptr<IAssetFolder>> selected;
  // The mail folders and the folders above them are made, nothing else.
  std::set<std::vector<std::string>> exportedPaths;
  long withContent = 0, withoutContent = 0;
  for (const auto& entry : sourceFolders) {
    if (entry.second->GetType() != FolderType::Mail) continue;
    selected.push_back(entry.second);
    for (auto end = entry.first.begin() + 1; end <= entry.first.end(); ++end)
      exportedPaths.insert(std::vector<std::string>(entry.first.begin(), end));
    for (const ReadItem& item : ReadAllItems(entry.second)) ++(item.hasContent ? withContent : withoutContent);
  }
  ASSERT_GT(withContent, 0);

  const fs::path work = test_support::OutputDir("sources/mbox_round_trip_" + name);
  const fs::path out = work / "Exported";
  const auto destination = boost::make_shared<AppleMailArchiveStore>(out.string(), L"Exported");
  ASSERT_EQ(destination->Load({}, {}, {}, true, false), 0);
  ExportSummary summary;
  for (const auto& folder : selected) folder->Rewind();
  ExportFolders(summary, {}, selected, boost::make_shared<SplitLogger>(), {},
                boost::make_shared<MirroringProvider>(destination));
  // Items without content (messages over the size limit) are the only failures.
  EXPECT_EQ(summary.code, withoutContent > 0 ? 3 : 0);
  EXPECT_EQ(summary.processed, withContent);
  EXPECT_EQ(summary.skipped, withoutContent);
  destination->Close({}, {});

  const auto back = boost::make_shared<AppleMailArchiveStore>(out.string(), L"Exported");
  ASSERT_EQ(back->Load({}, {}, {}, false, true), 0);
  const FolderMap backFolders = CollectFolders(back->GetRootFolder(), false);
  std::set<std::vector<std::string>> backPaths;
  for (const auto& entry : backFolders) backPaths.insert(entry.first);
  EXPECT_EQ(backPaths, exportedPaths);

  std::ofstream listing((work / "expected.tsv").string());
  int n = 0;
  for (const auto& entry : sourceFolders) {
    const auto found = backFolders.find(entry.first);
    if (found == backFolders.end()) continue;
    const std::vector<std::string> expected = Messages(entry.second);
    const std::vector<std::string> actual = Messages(found->second);
    const std::string where = Utf8(entry.second->GetFullName());
    EXPECT_EQ(actual.size(), expected.size()) << where;
    for (std::size_t i = 0; i < expected.size() && i < actual.size(); ++i)
      EXPECT_TRUE(actual[i] == expected[i]) << where << " message " << i + 1;

    const fs::path expectedDir = work / "expected" / std::to_string(++n);
    fs::create_directories(expectedDir);
    for (std::size_t i = 0; i < expected.size(); ++i)
      WriteFile(expectedDir / (std::to_string(i + 1) + ".eml"), expected[i]);
    listing << boost::dynamic_pointer_cast<MBOXAssetFolder>(found->second)->GetMboxFilePath() << '\t'
            << expectedDir.string() << '\n';
  }
  listing.close();

  const fs::path script = fs::path(__FILE__).parent_path() / "mbox_readback.py";
  const test_support::ToolResult python =
      test_support::RunTool({"/usr/bin/python3", script.string(), out.string(), (work / "expected.tsv").string()});
  EXPECT_EQ(python.exit_code, 0) << python.output;
  EXPECT_NE(python.output.find(std::to_string(withContent) + " messages match"), std::string::npos)
      << python.output;
}

}  // namespace

TEST(MboxRoundTrip, OlderLayout) {
  REQUIRE_SHARED(source, "corpora/sources/v1");
  RoundTrip("v1", boost::make_shared<AppleMailDBStoreV1>(source, L"Apple Mail Database"));
}

TEST(MboxRoundTrip, NewerLayout) {
  REQUIRE_SHARED(source, "corpora/sources/v2");
  RoundTrip("v2", boost::make_shared<AppleMailDBStoreV2>(source, L"Apple Mail Database"));
}

TEST(MboxRoundTrip, ExportedMailboxes) {
  REQUIRE_SHARED(source, "corpora/sources/mbox");
  RoundTrip("mbox", boost::make_shared<AppleMailArchiveStore>(source, L"Apple Mail Database"));
}

// Body lines that look like separators are quoted on the way in and unquoted
// on the way out; none of them splits its message.
TEST(MboxDestination, SeparatorLikeLinesKeepTheirMessageWhole) {
  const std::string body = "From here\r\n>From there\r\n>>From deep\r\nFrom\r\n> From\r\nlast line";
  const std::string message = SimpleMessage("quoting") + body;
  const fs::path dir = MakeTree("mbox_dest/quoting", {"Inbox.mbox/Messages/"});
  WriteFile(dir / "Inbox.mbox" / "Messages" / "1.emlx", EmlxBytes(message, "1"));
  const auto source = boost::make_shared<AppleMailAssetFolderV1>(L"Inbox", (dir / "Inbox.mbox").string(), kNoStore,
                                                                 kNoParent);
  source->ScanItems();
  const auto dest = ArchiveFolder(dir / "Out");
  fs::create_directories(dir / "Out.mbox");
  const ImportState state = Import(dest, source);
  EXPECT_EQ(state.code, 0);
  EXPECT_EQ(state.processed, 1);

  const std::string written = ReadFile(dir / "Out.mbox" / "mbox");
  EXPECT_NE(written.find("\n>From here\n>>From there\n>>>From deep\nFrom\n> From\nlast line\n"), std::string::npos)
      << written;
  const std::vector<std::string> back = Messages(ArchiveFolder(dir / "Out"));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0], Messages(source)[0]);
  EXPECT_NE(back[0].find("\n\nHello.\nFrom here\n>From there\n>>From deep\nFrom\n> From\nlast line"), std::string::npos);
}

// Appending keeps what the file held, even a last line without line end; an
// existing package is reused, not emptied.
TEST(MboxDestination, AppendsAfterTheMessagesAlreadyThere) {
  const fs::path dir = test_support::OutputDir("sources/mbox_dest/append");
  const auto source = SourceFolder(dir, Entry("new 1") + Entry("new 2"));
  WriteFile(dir / "Out" / "Inbox.mbox" / "mbox", Entry("old", "no line end"));
  const auto root = ArchiveFolder(dir / "Out");
  const auto inbox = root->GetOrCreateSubFolder(L"Inbox", FolderType::Mail);
  ASSERT_TRUE(inbox);
  EXPECT_EQ(Import(inbox, source).processed, 2);
  EXPECT_EQ(Import(inbox, source).processed, 2);  // a second run appends again
  const auto back = ArchiveFolder(dir / "Out" / "Inbox");
  EXPECT_EQ(Subjects(back), (std::vector<std::string>{"old", "new 1", "new 2", "new 1", "new 2"}));
  EXPECT_NE(Messages(back)[0].find("\n\nno line end"), std::string::npos);
}

// An entry whose write fails is taken back whole: the file holds the items
// before and after it, and no part of it.
TEST(MboxDestination, FailedWriteLeavesNothingOfItsEntry) {
  const fs::path dir = test_support::OutputDir("sources/mbox_dest/failed_write");
  const auto source = SourceFolder(dir, Entry("small 1") + Entry("large", std::string(64 * 1024, 'x') + "\n") +
                                            Entry("small 2"));
  fs::create_directories(dir / "Out.mbox");
  const auto dest = ArchiveFolder(dir / "Out");

  // The file may not grow past 4 KiB: the large entry's write fails part-way.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  const sighandler_t previous = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const ImportState state = Import(dest, source);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);

  EXPECT_EQ(state.code, 3);
  EXPECT_EQ(state.processed, 2);
  EXPECT_EQ(state.skipped, 1);
  EXPECT_EQ(state.status, 0);
  EXPECT_EQ(Subjects(ArchiveFolder(dir / "Out")), (std::vector<std::string>{"small 1", "small 2"}));
  EXPECT_EQ(ReadFile(dir / "Out.mbox" / "mbox").find("xxx"), std::string::npos);
}

// A file that cannot be opened for appending fails the folder at once, with
// its path in the brief report and the log; nothing of the source is read
// and nothing is written through a link.
TEST(MboxDestination, FileThatCannotBeOpenedFailsTheFolder) {
  const fs::path dir = MakeTree("mbox_dest/cannot_open", {"outside = untouched", "Dir.mbox/mbox/", "Link.mbox/",
                                                          "ReadOnly.mbox/mbox = kept\n"});
  fs::create_symlink("../outside", dir / "Link.mbox" / "mbox");
  ASSERT_EQ(::chmod((dir / "ReadOnly.mbox" / "mbox").c_str(), 0444), 0);
  const struct {
    const char* name;
    bool needsPermissions;
  } cases[] = {{"Missing", false}, {"Dir", false}, {"Link", false}, {"ReadOnly", true}};
  for (const auto& c : cases) {
    const auto source = SourceFolder(dir / "sources" / c.name, Entry("one"));
    const auto dest = ArchiveFolder(dir / c.name);
    const auto logger = boost::make_shared<SplitLogger>();
    ImportState state;
    std::string why;
    const auto importIt = [&] { state = Import(dest, source, logger); };
    if (c.needsPermissions) {
      if (!test_support::RunWithPermissionsEnforced(importIt, why)) {
        std::printf("case %s not run: %s\n", c.name, why.c_str());
        continue;
      }
    } else {
      importIt();
    }
    EXPECT_EQ(state.code, 2) << c.name;
    EXPECT_EQ(state.processed, 0) << c.name;
    EXPECT_EQ(state.skipped, 0) << c.name;
    const std::wstring line = L"\r\nError while opening file: " + fs::path(dest->GetMboxFilePath()).wstring();
    EXPECT_EQ(logger->brief, line) << c.name;
    EXPECT_EQ(logger->file, line) << c.name;
    EXPECT_EQ(Subjects(source), std::vector<std::string>{"one"}) << c.name;
  }
  EXPECT_EQ(ReadFile(dir / "outside"), "untouched");
  EXPECT_EQ(ReadFile(dir / "ReadOnly.mbox" / "mbox"), "kept\n");
  EXPECT_FALSE(fs::exists(dir / "Missing.mbox"));
}

// A folder name becomes one entry inside the folder's directory, whatever it
// holds; a name that can name no entry gives no folder, and nothing is made
// or written through a link that leads elsewhere.
TEST(MboxDestination, SubFolderNamesStayInsideTheFolder) {
  const struct {
    std::wstring name;
    std::string entry;  // empty: no folder
  } cases[] = {
      {L"Inbox", "Inbox"},          {L"../escape", "_..\u2215escape"},
      {L"..", "_.."},               {L".", "_."},
      {L"/etc/passwd", "\u2215etc\u2215passwd"},
      {L"a/../../b", "a\u2215..\u2215..\u2215b"},
      {L".hidden:x", "_.hidden_x"}, {L"Reports 2019.Q1", "Reports 2019.Q1"},
      {L"", ""},                    {std::wstring(L"a\0b", 3), ""},
  };
  const fs::path dir = MakeTree("mbox_dest/names", {"elsewhere/", "Archive/Linked -> ../elsewhere", "Archive/Pkg.mbox/",
                                                    "Mbox/Linked -> ../elsewhere"});
  fs::create_symlink("../../elsewhere/file", dir / "Archive" / "Pkg.mbox" / "mbox");
  fs::create_symlink("../elsewhere", dir / "Archive" / "Linked.mbox");
  const auto archive = ArchiveFolder(dir / "Archive");
  const auto plain = boost::make_shared<MBOXAssetFolder>((dir / "Mbox").string(), L"Mbox", kNoStore, kNoParent);
  for (const auto& c : cases) {
    const std::string what = Utf8(c.name);
    const auto inArchive = archive->GetOrCreateSubFolder(c.name, FolderType::Mail);
    const auto inPlain = plain->GetOrCreateSubFolder(c.name, FolderType::Mail);
    if (c.entry.empty()) {
      EXPECT_FALSE(inArchive) << what;
      EXPECT_FALSE(inPlain) << what;
      continue;
    }
    ASSERT_TRUE(inArchive && inPlain) << what;
    EXPECT_EQ(inArchive->GetPath(), (dir / "Archive" / c.entry).string()) << what;
    EXPECT_TRUE(fs::is_regular_file(dir / "Archive" / (c.entry + ".mbox") / "mbox")) << what;
    EXPECT_EQ(inPlain->GetPath(), (dir / "Mbox" / c.entry).string()) << what;
    EXPECT_EQ(boost::dynamic_pointer_cast<MBOXAssetFolder>(inPlain)->GetMboxFilePath(),
              (dir / "Mbox" / c.entry / (c.entry + ".mbox")).string())
        << what;
    EXPECT_EQ(Utf8(inArchive->GetName()), c.entry) << what;
  }
  // Links in the way: the package's file, the package and the directory.
  EXPECT_FALSE(archive->GetOrCreateSubFolder(L"Pkg", FolderType::Mail));
  EXPECT_FALSE(archive->GetOrCreateSubFolder(L"Linked", FolderType::Mail));
  EXPECT_FALSE(plain->GetOrCreateSubFolder(L"Linked", FolderType::Mail));
  EXPECT_TRUE(Entries(dir / "elsewhere").empty());
  EXPECT_EQ(archive->GetSubFolderCount(), 8);
  EXPECT_FALSE(fs::exists(dir / "Archive.mbox"));
}

// An existing sub-folder answers a request of its own type, a generic one or
// one for any type; other requests get nothing. Asked again, the same folder
// answers, and a nested folder lies as a load of the packages expects it.
TEST(MboxDestination, ExistingSubFolderAnswersWhenTheTypeFits) {
  const fs::path dir = test_support::OutputDir("sources/mbox_dest/types");
  const auto root = ArchiveFolder(dir);
  const auto inbox = root->GetOrCreateSubFolder(L"Inbox", FolderType::Calendar);
  ASSERT_TRUE(inbox);
  EXPECT_EQ(inbox->GetType(), FolderType::Mail);
  const struct {
    int requested;
    bool answers;
  } cases[] = {{FolderType::Mail, true}, {FolderType::Generic, true}, {kAnyFolderType, true},
               {FolderType::Calendar, false}, {FolderType::Contacts, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(root->GetOrCreateSubFolder(L"INBOX", c.requested),
              c.answers ? inbox : boost::shared_ptr<IAssetFolderMutable>())
        << c.requested;
  }
  EXPECT_EQ(root->GetSubFolderCount(), 1);

  ASSERT_TRUE(inbox->GetOrCreateSubFolder(L"Sub", FolderType::Mail));
  EXPECT_TRUE(fs::is_regular_file(dir / "Inbox.mbox" / "mbox"));
  EXPECT_TRUE(fs::is_regular_file(dir / "Inbox" / "Sub.mbox" / "mbox"));
  const auto store = boost::make_shared<AppleMailArchiveStore>(dir.string(), L"Exported");
  ASSERT_EQ(store->Load({}, {}, {}, false, true), 0);
  EXPECT_EQ(Outline(store->GetRootFolder()), "Inbox:-1{Sub:-1}");
}

// The plain mbox folder keeps each sub-folder's file inside its directory.
TEST(MboxDestination, PlainFolderWritesIntoItsSubFolderDirectory) {
  const fs::path dir = test_support::OutputDir("sources/mbox_dest/plain");
  const auto source = SourceFolder(dir / "source", Entry("one") + Entry("two"));
  const auto root = boost::make_shared<MBOXAssetFolder>((dir / "out").string(), L"", kNoStore, kNoParent);
  fs::create_directories(dir / "out");
  const auto inbox = root->GetOrCreateSubFolder(L"Inbox", FolderType::Mail);
  ASSERT_TRUE(inbox);
  EXPECT_EQ(Import(inbox, source).processed, 2);
  EXPECT_EQ(Entries(dir / "out"), (std::vector<std::string>{"Inbox", "Inbox/Inbox.mbox"}));
  const auto back = boost::make_shared<MBOXAssetFolder>((dir / "out" / "Inbox").string(), L"", kNoStore, kNoParent);
  EXPECT_EQ(Messages(back), Messages(source));
}
