#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/model/EmailAssetBase.h"
#include "engine/model/ExportFolders.h"
#include "engine/model/FolderType.h"
#include "engine/output/AddAttachment.h"
#include "engine/output/OutputPSTStoreProvider.h"
#include "engine/output/PSTAssetStore.h"
#include "pst/messaging/message.h"
#include "pst/messaging/property_tags.h"
#include "tests/engine/output/OutputFixtures.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_paths.h"

// A conversion killed with SIGKILL (what kill -9 sends) just before and just
// after each of its commits. Every file it leaves must pass the outside
// checker and hold, in its folders' tables, exactly the messages committed
// so far, with the values those messages hold: subjects, read flags, counts.
//
// The run: "Drafts" (3 messages), "Inbox" (enough messages with small
// attachments for more than 10000 blocks to wait, so that one commit falls
// inside the folder), then
// "Sent" (3 messages, the first with a large body) under a size limit that
// the first Sent message reaches, so that Sent goes on in a second file.
// Its commits, in order: Drafts done; inside Inbox; Inbox done; the first
// part of Sent done (then the full file is closed, without a progress
// message); the rest of Sent done in the second file.

namespace {

using namespace TobrinxMIMEEngineCommon;
using namespace output_test;
namespace fs = boost::filesystem;

const wchar_t kBaseName[] = L"Apple Mail Export";
const wchar_t kWritingDataToDisk[] = L"Writing data to disk.";
const int kInboxMessages = 1500;
const int kAttachmentsPerInboxMessage = 8;  // one data block each
const int kCommits = 5;
const std::size_t kLargeBodyCharacters = 300000;  // 600 KB in the file: it must grow

// One message as the run wrote it.
struct Written {
  std::string file;    // the output file's name
  std::string folder;  // the destination folder below the top folder
  std::string subject;
  bool read;
  unsigned long long sizeBefore;  // of the file, when the item began to write
};

// What a run's items wrote, in order.
struct Journal {
  boost::shared_ptr<OutputPSTStoreProvider> provider;
  std::vector<Written> written;
};

// Fills a message with its subject, every third one marked read after its
// creation (so that its flags, counters and contents row all change).
class JournalItem final : public EmailAssetBase {
 public:
  JournalItem(Journal& journal, const std::string& folder, int number, bool largeBody)
      : journal_(journal), folder_(folder), subject_(folder + " " + std::to_string(number)),
        read_(number % 3 == 0), largeBody_(largeBody) {
    description_ = L"Subject : " + std::wstring(subject_.begin(), subject_.end());
  }
  bool HasContent() const override { return true; }
  bool WriteAsMbox(std::ostream&) override { return false; }
  bool WriteMime(std::ostream&) override { return false; }
  bool WriteToPSTMessage(pstlib::pst*, const boost::shared_ptr<pstlib::message>& message) override {
    const std::string path = journal_.provider->GetCurrentStore()->GetPath();
    journal_.written.push_back(
        Written{fs::path(path).filename().string(), folder_, subject_, read_, fs::file_size(path)});
    const std::wstring subject(subject_.begin(), subject_.end());
    message->set_prop(pstlib::tag_subject, &subject);
    if (largeBody_) {
      const std::wstring body(kLargeBodyCharacters, L'b');
      message->set_prop(pstlib::tag_body, &body);
    }
    if (folder_ == "Inbox")
      for (int i = 0; i < kAttachmentsPerInboxMessage; ++i) {
        const std::wstring name = L"part" + std::to_wstring(i) + L".txt";
        AddAttachment(message.get(), name, L"", L"", name, name, L"text/plain",
                      std::vector<unsigned char>(10, static_cast<unsigned char>('a' + i)), L".txt");
      }
    if (read_) {
      const unsigned int flags =
          message->get_property_bag()->get_value_4(pstlib::tag_message_flags) | pstlib::message_flag_read;
      message->set_prop(pstlib::tag_message_flags, &flags);
    }
    return true;
  }

 private:
  Journal& journal_;
  std::string folder_;
  std::string subject_;
  bool read_;
  bool largeBody_;
};

// Where a run stops: killed when the presenter is told of commit `commit`
// (1 = the first) before it starts, or at the first call after it is done.
struct KillPoint {
  int commit;  // 0: never
  bool after;
};

void PrintTo(const KillPoint& kill, std::ostream* out) {
  *out << (kill.after ? "after" : "before") << " commit " << kill.commit;
}

void WriteExpected(const Journal& journal, std::size_t count, const std::string& path) {
  std::ofstream out(path);
  for (std::size_t i = 0; i < count; ++i) {
    const Written& w = journal.written[i];
    out << w.file << '\t' << w.folder << '\t' << w.subject << '\t' << (w.read ? 1 : 0) << '\t' << w.sizeBefore
        << '\n';
  }
}

// Counts the commits by the progress message shown before each and stops the
// process where asked, leaving what was committed by then in `expected`.
class KillingPresenter final : public IProgressPresenter {
 public:
  KillingPresenter(const Journal& journal, KillPoint kill, const std::string& expected)
      : journal_(journal), kill_(kill), expected_(expected) {}
  void SetCurrentTotal(long) override { Step(); }
  void SetOverallTotal(long) override { Step(); }
  void Advance(long) override { Step(); }
  void SetCurrentLabel(const std::wstring&) override { Step(); }
  void SetOverallFoldersLabel(const std::wstring&) override { Step(); }
  void SetFilePath(const std::wstring&) override { Step(); }
  void SetMessage(const std::wstring& text) override {
    Step();
    if (text != kWritingDataToDisk) return;
    committed_.push_back(journal_.written.size());  // what commit number committed_.size() writes
    if (static_cast<int>(committed_.size()) != kill_.commit) return;
    if (kill_.after)
      armed_ = true;
    else
      Kill(committed_.size() == 1 ? 0 : committed_[committed_.size() - 2]);
  }

 private:
  void Step() {
    if (armed_) Kill(committed_.back());
  }
  void Kill(std::size_t committed) {
    WriteExpected(journal_, committed, expected_);
    ::raise(SIGKILL);
  }

  const Journal& journal_;
  KillPoint kill_;
  std::string expected_;
  std::vector<std::size_t> committed_;  // messages written before each commit
  bool armed_ = false;
};

// Runs the conversion in a child process into `dir` and waits for it. The
// child leaves in dir/expected.txt the messages committed when it stopped,
// all of them when it ran to the end. Returns the child's wait status.
int RunChild(const std::string& dir, long sizeLimit, KillPoint kill) {
  const std::string expected = dir + "/expected.txt";
  const pid_t child = ::fork();
  if (child == 0) {
    Journal journal;
    const auto source = boost::make_shared<SourceStore>(L"src");
    const auto root = boost::make_shared<SourceFolder>(L"Mail", FolderType::Generic, source);
    source->SetRoot(root);
    const struct {
      const char* name;
      int count;
    } folders[] = {{"Drafts", 3}, {"Inbox", kInboxMessages}, {"Sent", 3}};
    std::vector<boost::shared_ptr<IAssetFolder>> selected;
    for (const auto& f : folders) {
      const auto folder = AddSourceFolder(root, std::wstring(f.name, f.name + std::strlen(f.name)), FolderType::Mail);
      for (int n = 1; n <= f.count; ++n)
        folder->AddItem(boost::make_shared<JournalItem>(journal, f.name, n, std::string(f.name) == "Sent" && n == 1));
      selected.push_back(folder);
    }
    journal.provider = boost::make_shared<OutputPSTStoreProvider>(dir, std::vector<int>(), sizeLimit, kBaseName,
                                                                  UnicodeTemplate());
    ExportSummary summary;
    ExportFolders(summary, boost::make_shared<KillingPresenter>(journal, kill, expected), selected, {}, {},
                  journal.provider);
    journal.provider.reset();  // lets the last file go
    WriteExpected(journal, journal.written.size(), expected);
    ::_exit(summary.code == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

std::vector<Written> ReadExpected(const std::string& dir) {
  std::vector<Written> lines;
  std::ifstream in(dir + "/expected.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Written w;
    std::string read, size;
    std::getline(fields, w.file, '\t');
    std::getline(fields, w.folder, '\t');
    std::getline(fields, w.subject, '\t');
    std::getline(fields, read, '\t');
    std::getline(fields, size, '\t');
    w.read = read == "1";
    w.sizeBefore = std::stoull(size);
    lines.push_back(w);
  }
  return lines;
}

// One folder as a reader sees it.
struct FolderView {
  long contentCount = 0;
  long unreadCount = 0;
  std::vector<std::string> messages;  // "subject<TAB>read"
};

std::map<std::string, FolderView> ReadWithPypff(const std::string& path, std::string& failure) {
  std::map<std::string, FolderView> folders;
  const fs::path here = fs::path(__FILE__).parent_path();
  const test_support::ToolResult read =
      test_support::RunTool({"/usr/bin/python3", (here / "folder_contents_pypff.py").string(), path});
  if (read.exit_code != 0) {
    failure = read.output;
    return folders;
  }
  std::istringstream lines(read.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string kind, folder;
    std::getline(fields, kind, '\t');
    std::getline(fields, folder, '\t');
    if (kind == "folder") {
      std::string count, unread;
      std::getline(fields, count, '\t');
      std::getline(fields, unread, '\t');
      folders[folder].contentCount = std::stol(count);
      folders[folder].unreadCount = std::stol(unread);
    } else {
      std::string rest;
      std::getline(fields, rest);
      folders[folder].messages.push_back(rest);
    }
  }
  return folders;
}

// Every .pst the run left: checker-clean, and listing exactly the expected
// messages in order, with counts and read flags that agree.
void CheckFiles(const std::string& dir, const std::vector<Written>& expected) {
  std::map<std::string, std::map<std::string, FolderView>> want;  // by file, then folder
  for (const Written& w : expected) {
    FolderView& folder = want[w.file][w.folder];
    folder.messages.push_back(w.subject + "\t" + (w.read ? "1" : "0"));
    ++folder.contentCount;
    if (!w.read) ++folder.unreadCount;
  }
  const std::string checker = test_support::SharedPath("tools/pstcheck.py");
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".pst") continue;
    const std::string file = entry.path().filename().string();
    SCOPED_TRACE(file);
    if (!checker.empty()) {
      const test_support::ToolResult check = test_support::RunTool({"/usr/bin/python3", checker, entry.path().string()});
      EXPECT_EQ(0, check.exit_code) << check.output;
    }
    // Our own reader opens it too, and finds the same counts.
    const PstTree tree = ReadPstTree(entry.path().string());
    std::string failure;
    const std::map<std::string, FolderView> got = ReadWithPypff(entry.path().string(), failure);
    ASSERT_EQ("", failure);
    for (const auto& folder : got) {
      SCOPED_TRACE(folder.first);
      const FolderView& seen = folder.second;
      const auto wanted = want[file].find(folder.first);
      const FolderView none;
      const FolderView& w = wanted == want[file].end() ? none : wanted->second;
      EXPECT_EQ(w.messages, seen.messages);
      EXPECT_EQ(w.contentCount, seen.contentCount);
      EXPECT_EQ(w.unreadCount, seen.unreadCount);
      const std::wstring name(folder.first.begin(), folder.first.end());
      ASSERT_EQ(1u, tree.folders.count(name));
      EXPECT_EQ(static_cast<unsigned int>(w.contentCount), tree.folders.at(name).contentCount);
    }
    for (const auto& folder : want[file]) EXPECT_EQ(1u, got.count(folder.first)) << folder.first << " is missing";
    want.erase(file);
  }
  for (const auto& file : want) ADD_FAILURE() << file.first << " is missing";
}

// The limit that the first Sent message reaches: the file's size once it is
// saved, seen by the second Sent message of a run without limit (whose file
// is removed: it only measures).
long SizeLimitForTheSplit(const std::string& dir) {
  const int status = RunChild(dir, 0, KillPoint{0, false});
  long limit = -1;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    for (const Written& w : ReadExpected(dir))
      if (w.subject == "Sent 2") limit = static_cast<long>(w.sizeBefore);
  fs::remove_all(dir);
  return limit;
}

bool PypffPresent() {
  return test_support::RunTool({"/usr/bin/python3", "-c", "import pypff"}).exit_code == 0;
}

// The run as a whole: its commits fall as the top of this file says, and its files
// hold every message.
TEST(KillAtCommitPoints, TheRunCommitsInsideAFolderAndAcrossASplit) {
  if (!PypffPresent()) GTEST_SKIP() << "python3-pypff is not installed";
  const long limit = SizeLimitForTheSplit(test_support::OutputDir("engine/output/kill_reference"));
  ASSERT_GT(limit, 0);
  const std::string dir = test_support::OutputDir("engine/output/kill_none");
  const int status = RunChild(dir, limit, KillPoint{0, false});
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::vector<Written> all = ReadExpected(dir);
  ASSERT_EQ(static_cast<std::size_t>(3 + kInboxMessages + 3), all.size());
  EXPECT_EQ("Apple Mail Export.pst", all[3 + kInboxMessages].file);  // Sent 1 fills the first file
  EXPECT_EQ("Apple Mail Export (1).pst", all.back().file);
  CheckFiles(dir, all);

  // Killed after the second commit, the run has committed part of Inbox only.
  const std::string partial = test_support::OutputDir("engine/output/kill_inside_inbox");
  const int killed = RunChild(partial, limit, KillPoint{2, true});
  ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
  const std::vector<Written> committed = ReadExpected(partial);
  ASSERT_GT(committed.size(), 3u + 1u);
  EXPECT_LT(committed.size(), 3u + kInboxMessages);
  // There is no commit after the last one.
  const std::string end = test_support::OutputDir("engine/output/kill_past_the_end");
  EXPECT_EQ(0, RunChild(end, limit, KillPoint{kCommits + 1, false}));
  fs::remove_all(end);  // the same files as kill_none
}

class KillAtCommitPoint : public ::testing::TestWithParam<KillPoint> {};

TEST_P(KillAtCommitPoint, LeavesEveryCommittedMessageListed) {
  if (!PypffPresent()) GTEST_SKIP() << "python3-pypff is not installed";
  const KillPoint kill = GetParam();
  const std::string name = "commit_" + std::to_string(kill.commit) + (kill.after ? "_after" : "_before");
  const long limit = SizeLimitForTheSplit(test_support::OutputDir("engine/output/" + name + "_reference"));
  ASSERT_GT(limit, 0);
  const std::string dir = test_support::OutputDir("engine/output/" + name);
  const int status = RunChild(dir, limit, kill);
  // After the last commit the run may end before it calls the presenter again.
  const bool ranToTheEnd = kill.commit == kCommits && kill.after && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  ASSERT_TRUE(ranToTheEnd || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << status;
  CheckFiles(dir, ReadExpected(dir));
}

// Right after every commit; right before the first two as well, when the
// file holds the template or the last commit and the folder's tables have
// changed a great deal in memory since.
std::vector<KillPoint> KillPoints() {
  std::vector<KillPoint> points{{1, false}, {2, false}};
  for (int commit = 1; commit <= kCommits; ++commit) points.push_back(KillPoint{commit, true});
  return points;
}

INSTANTIATE_TEST_SUITE_P(BeforeAndAfter, KillAtCommitPoint, ::testing::ValuesIn(KillPoints()),
                         [](const ::testing::TestParamInfo<KillPoint>& info) {
                           return "commit_" + std::to_string(info.param.commit) +
                                  (info.param.after ? "_after" : "_before");
                         });

}  // namespace
