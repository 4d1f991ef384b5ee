/*
 * Runs ExportFolders against scripted sources, destinations, provider, presenter and loggers, and
 * checks the summary it fills in, the reports it writes and the calls it makes. A run goes through
 * the selected folders in order, asks the provider for a destination, hands the items over one by
 * one and asks again when the destination reports that it is full. One test pins both reports as
 * whole texts; a table then builds a fresh World for each case and preparation mode and expects
 * the same outcome from all modes. The remaining tests cover flushing, a logger that throws,
 * progress labels and reading the next folder ahead.
 */
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/model/ExportFolders.h"
#include "engine/model/FolderType.h"
#include "engine/model/TobrinxLogger.h"
#include "tests/engine/model/ScriptedAssets.h"
#include "tests/support/test_paths.h"

namespace {

using namespace TobrinxMIMEEngineCommon;
using namespace test_assets;

// Binary mode keeps the carriage returns, which the comparisons with \r\n need. A file that cannot
// be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ItemBlocksUtf8(int first, int last) {
  std::string log;
  for (int n = first; n <= last; ++n)
    log += "From : Sender " + std::to_string(n) + " <s" + std::to_string(n) +
           "@example.com>\r\nDate : Tue, 14 Jan 2014 10:20:30 +0000\r\nSubject : Item " +
           std::to_string(n) + "\r\n\r\n";
  return log;
}

// One store, one folder of 12 items, no errors: the brief report and the
// detailed log byte for byte.
TEST(ExportFolders, WorkedExampleOfOneFolder) {
  // The path holds an e with diaeresis as two UTF-8 bytes. It must appear as one wide character in
  // the brief report and in the presenter's calls, and as the same two bytes in the log file.
  const auto source =
      boost::make_shared<TestStore>("/Users/Zo\xC3\xAB/Library/Mail", L"Apple Mail Database");
  const auto inbox = boost::make_shared<TestFolder>(L"Inbox", FolderType::Mail, 12, source);
  inbox->AddItems(12);
  inbox->GetNextAsset();  // a cursor left anywhere is rewound first

  const auto output =
      boost::make_shared<TestStore>("/out/Apple Mail Export.pst", L"Apple Mail Export.pst");
  const auto top =
      boost::make_shared<TestFolder>(L"Top of Personal Folders", FolderType::Generic, 0, output);
  const auto dest = boost::make_shared<TestFolder>(L"Inbox", FolderType::Mail, 0, output, top);
  // A script without results lets all 12 items through as processed.
  dest->script = boost::make_shared<ImportScript>();
  const auto provider = boost::make_shared<ScriptedProvider>();
  // One answer for the single destination request this folder needs.
  provider->answers = {{dest}};
  provider->outputPath = "/out/Exported PST Files";
  const auto presenter = boost::make_shared<RecordingPresenter>();

  const std::string logPath =
      test_support::OutputDir("engine/model/worked_example") + "/Detailed Log Report.txt";
  auto logger = boost::make_shared<TobrinxLogger>(logPath);
  ExportSummary summary;
  summary.code = 2;  // the run clears what the caller left
  summary.processed = 99;
  ExportFolders(summary, presenter, {inbox}, logger, boost::make_shared<CancelFlag>(), provider);

  EXPECT_EQ(summary.code, 0);
  EXPECT_EQ(summary.processed, 12);
  EXPECT_EQ(summary.skipped, 0);
  EXPECT_EQ(summary.status, 0);
  EXPECT_EQ(inbox->rewinds, 1);

  // The brief report leaves out what just the detailed log has: the lines of equals signs and
  // dashes, the item blocks, the "Finished processing" line and the "Output Saved in" line.
  const std::wstring brief =
      L"######################################################################\r\n"
      L"Processing content from : /Users/Zo\u00EB/Library/Mail"
      L"\r\n######################################################################\r\n"
      L"\r\nStarted processing Folder: Inbox[12]"
      L"\r\nProcessed Item Count: 12"
      L"\r\nSaved As: Apple Mail Export.pst\\Top of Personal Folders\\Inbox"
      L"\r\n\r\n"
      L"\r\n**********************************************************************\r\n"
      L"Total Number Of Items processed: 12"
      L"\r\nOperation completed successfully."
      L"\r\n**********************************************************************\r\n";
  EXPECT_EQ(logger->GetBriefReport(), brief);

  const std::string file =
      "######################################################################\r\n"
      "Processing content from : /Users/Zo\xC3\xAB/Library/Mail"
      "\r\n######################################################################\r\n"
      "\r\n======================================================================"
      "\r\nStarted processing Folder: Inbox[12]"
      "\r\n======================================================================\r\n" +
      ItemBlocksUtf8(1, 12) +
      "\r\n----------------------------------------------------------------------"
      "\r\nFinished processing Folder: Inbox"
      "\r\nProcessed Item Count: 12"
      "\r\nSaved As: Apple Mail Export.pst\\Top of Personal Folders\\Inbox"
      "\r\n\r\n"
      "\r\n**********************************************************************\r\n"
      "Total Number Of Items processed: 12"
      "\r\nOutput Saved in: /out/Exported PST Files"
      "\r\nOperation completed successfully."
      "\r\n**********************************************************************\r\n";
  // Read while the logger still exists, so text left in a buffer until destruction would be missed
  // here; the second read shows that releasing the logger adds nothing.
  EXPECT_EQ(ReadFile(logPath), file) << "complete before the logger is released";
  logger.reset();
  EXPECT_EQ(ReadFile(logPath), file);

  // Five calls open the run and its folder, then come two for each of the 12 items: 5 + 24 = 29.
  ASSERT_EQ(presenter->calls.size(), 5u + 24u);
  EXPECT_EQ(presenter->calls[0], L"OverallTotal 12");
  EXPECT_EQ(presenter->calls[1], L"FilePath /Users/Zo\u00EB/Library/Mail");
  EXPECT_EQ(presenter->calls[2], L"FoldersLabel Overall: Folders [ 1 / 1 ]");
  EXPECT_EQ(presenter->calls[3], L"CurrentTotal 12");
  EXPECT_EQ(presenter->calls[4], L"CurrentLabel Folder: Inbox");
}

// Brief-report fragments for the cases below (the worked example above pins
// them byte for byte).
std::wstring StoreHeader(const std::wstring& path) {
  const std::wstring rule(70, L'#');
  return rule + L"\r\nProcessing content from : " + path + L"\r\n" + rule + L"\r\n";
}
// A count of -1 stands for an unknown number and shows no brackets, whereas 0 is a real count and
// shows as [0].
std::wstring Started(const std::wstring& name, long count) {
  return L"\r\nStarted processing Folder: " + name +
         (count == -1 ? L"" : L"[" + std::to_wstring(count) + L"]");
}
// The skipped line appears just when something was skipped, so a clean folder's footer has two
// lines.
std::wstring Footer(long processed, long skipped, const std::wstring& savedAs) {
  std::wstring text = L"\r\nProcessed Item Count: " + std::to_wstring(processed);
  if (skipped > 0)
    text += L"\r\nSkipped Item Count: " + std::to_wstring(skipped) +
            L" (Please contact our Support Team for assistance.)";
  return text + L"\r\nSaved As: " + savedAs;
}
// Closes a folder's block whether it ended with a footer or with a failure text.
const std::wstring kEnd = L"\r\n\r\n";
const std::wstring kSuccess = L"\r\nOperation completed successfully.";
const std::wstring kAborted = L"\r\nOperation aborted.";
const std::wstring kFailed = L"\r\nOperation failed.";
const std::wstring kWithErrors =
    L"\r\nOperation completed with acceptable errors. Please see detailed log repot.";
const std::wstring kFailedToMap = L"\r\nFailed to map this folder.";
const std::wstring kUnknownError = L"\r\nUnknown error occurred during conversion.";
// The line after either failure text that says what failed.
std::wstring Reason(const std::wstring& text) { return L"\r\nReason: " + text; }
// Expected both when the provider answers with no folder and when the run has no provider.
const std::wstring kNoDestination = Reason(
    L"the output file has no folder for it (no top folder, or a folder of that name and another type)");
// The skipped line here ends without the full stop that the folder footer has; the texts are
// compared exactly, so the two cannot share one helper as they stand.
std::wstring Summary(long processed, long skipped, const std::wstring& outcome) {
  const std::wstring rule(70, L'*');
  std::wstring text =
      L"\r\n" + rule + L"\r\nTotal Number Of Items processed: " + std::to_wstring(processed);
  if (skipped > 0)
    text += L"\r\nTotal Number Of Items skipped: " + std::to_wstring(skipped) +
            L" (Please contact our Support Team for assistance)";
  return text + outcome + L"\r\n" + rule + L"\r\n";
}

const std::wstring kFirstFile = L"Apple Mail Export.pst\\Top\\Inbox";
const std::wstring kSecondFile = L"Apple Mail Export (1).pst\\Top\\Inbox";

// Sources in two stores, destinations in numbered output files, and the
// run's presenter, cancel flag and provider.
struct World {
  boost::shared_ptr<TestStore> storeA =
      boost::make_shared<TestStore>("/src/A", L"Apple Mail Database");
  boost::shared_ptr<TestStore> storeB =
      boost::make_shared<TestStore>("/src/B", L"Apple Mail Database");
  boost::shared_ptr<ImportScript> script = boost::make_shared<ImportScript>();
  boost::shared_ptr<ScriptedProvider> provider = boost::make_shared<ScriptedProvider>();
  boost::shared_ptr<CancelFlag> cancel = boost::make_shared<CancelFlag>();
  boost::shared_ptr<RecordingPresenter> presenter = boost::make_shared<RecordingPresenter>();
  std::vector<boost::shared_ptr<IAssetFolder>> folders;
  std::vector<boost::shared_ptr<TestFolder>> untouched;  // folders the run must not read
  std::vector<boost::shared_ptr<TestStore>> outputs;
  bool withoutProvider = false;  // the run is given no provider at all
  bool readAhead = false;        // the sources hand their items out through a read-ahead

  // Adds a folder to the run; folders are exported in the order of these calls. The default count
  // of -2 means "as many as there are items", because -1 is itself a value under test. Set
  // readAhead before calling, since it is copied into the folder here.
  boost::shared_ptr<TestFolder> Source(const boost::shared_ptr<TestStore>& store,
                                       const std::wstring& name, int items,
                                       int type = FolderType::Mail, long count = -2) {
    const auto folder =
        boost::make_shared<TestFolder>(name, type, count == -2 ? items : count, store);
    folder->AddItems(items);
    folder->readAhead = readAhead;
    folders.push_back(folder);
    return folder;
  }
  // The Inbox of output file `n` (0 for the first), importing by the script.
  boost::shared_ptr<TestFolder> Output(int n) {
    const std::wstring file =
        n == 0 ? L"Apple Mail Export.pst" : L"Apple Mail Export (" + std::to_wstring(n) + L").pst";
    // The store is kept in outputs because a folder does not keep its own store alive, as the case
    // of the store that is gone relies on; without this the "Saved As" line would lose the file
    // name.
    outputs.push_back(boost::make_shared<TestStore>("/out/x.pst", file));
    const auto top = boost::make_shared<TestFolder>(L"Top", FolderType::Generic, 0, outputs.back());
    const auto inbox =
        boost::make_shared<TestFolder>(L"Inbox", FolderType::Mail, 0, outputs.back(), top);
    // The output folders share one script, so its imported list runs on across a split and across
    // folders, in the order the items were handed over.
    inbox->script = script;
    return inbox;
  }
  void Answer(const boost::shared_ptr<IAssetFolderMutable>& folder) {
    // Answers are used up in order, one per request. A request beyond the last answer gets no
    // folder, which the split without a next destination makes use of.
    provider->answers.push_back({folder});
  }
  void AnswerThrow() {
    // The entry is pushed first and then marked, so the throw takes its turn in the same queue as
    // the ordinary answers.
    provider->answers.push_back({});
    provider->answers.back().throws = true;
  }
  // A result of 1 makes the item count as skipped; 3 counts it as processed and asks for the next
  // output file. Results are looked up by the item's description, so item 2 of one folder and item
  // 2 of another get the same result.
  void Result(int item, int result) { script->results[ItemDescription(item)] = result; }
  void CancelAfter(int item) {
    // The callback gets its own copies, so it does not depend on this World's address. It raises
    // the flag once the item has been taken, which means that item still counts.
    const auto flag = cancel;
    const std::wstring description = ItemDescription(item);
    script->afterItem = [flag, description](const std::wstring& d) {
      if (d == description) flag->raised = true;
    };
  }
};

TEST(ExportFolders, Cases) {
  struct Case {
    const char* name;
    std::function<void(World&)> build;
    bool withLogger;
    // 0 is success, 1 aborted, 2 failed and 3 finished with skipped items, matching the outcome
    // line at the end of the brief report.
    int code;
    long processed, skipped;
    std::wstring brief;
    int itemBlocks;        // items handed to the destination, and so described in the log
    std::size_t requests;  // destination requests made of the provider
  };
  const std::wstring A = StoreHeader(L"/src/A"), B = StoreHeader(L"/src/B");
  const Case cases[] = {
      {"no selected folder", [](World&) {}, true, 0, 0, 0, Summary(0, 0, kSuccess), 0, 0},
      {"only a container",
       [](World& w) { w.Source(w.storeA, L"Account", 0, FolderType::Generic, -1); }, true, 0, 0, 0,
       Summary(0, 0, kSuccess), 0, 0},
      {"counts -1 and 0, one store",
       [](World& w) {
         // Both items are exported although the count is -1, so the loop must go by the items and
         // not by the announced number.
         w.Source(w.storeA, L"Unknown", 2, FolderType::Mail, -1);
         w.Source(w.storeA, L"Empty", 0);
         w.Answer(w.Output(0));
         w.Answer(w.Output(0));
       },
       true, 0, 2, 0,
       A + Started(L"Unknown", -1) + Footer(2, 0, kFirstFile) + kEnd + Started(L"Empty", 0) +
           Footer(0, 0, kFirstFile) + kEnd + Summary(2, 0, kSuccess),
       2, 2},
      {"split after the 5th of 9",
       [](World& w) {
         // Items 1 to 5 go to the first file and 6 to 9 to the second. The report still shows one
         // folder with 9 items, and "Saved As" names just the file that took the last part.
         w.Source(w.storeA, L"Inbox", 9);
         w.Result(5, 3);
         w.Answer(w.Output(0));
         w.Answer(w.Output(1));
       },
       true, 0, 9, 0,
       A + Started(L"Inbox", 9) + Footer(9, 0, kSecondFile) + kEnd + Summary(9, 0, kSuccess), 9, 2},
      {"split after the 5th of 9 with a failed item",
       [](World& w) {
         w.Source(w.storeA, L"Inbox", 9);
         // The failed item was handed over too, so there are 9 item blocks but 8 processed and 1
         // skipped. The skip happens in the first part and must survive the change of file.
         w.Result(3, 1);
         w.Result(5, 3);
         w.Answer(w.Output(0));
         w.Answer(w.Output(1));
       },
       true, 3, 8, 1,
       A + Started(L"Inbox", 9) + Footer(8, 1, kSecondFile) + kEnd + Summary(8, 1, kWithErrors), 9,
       2},
      {"split at the last item",
       [](World& w) {
         w.Source(w.storeA, L"Inbox", 5);
         // The file is reported full with no item left, yet the next destination is still
         // requested, and it is the one named in the report.
         w.Result(5, 3);
         w.Answer(w.Output(0));
         w.Answer(w.Output(1));
       },
       true, 0, 5, 0,
       A + Started(L"Inbox", 5) + Footer(5, 0, kSecondFile) + kEnd + Summary(5, 0, kSuccess), 5, 2},
      {"split with no next destination",
       [](World& w) {
         w.Source(w.storeA, L"Inbox", 9);
         w.untouched.push_back(w.Source(w.storeA, L"Later", 2));
         // Five items have been handed over when the second request finds no answer, but the
         // totals stay at 0: a folder that fails midway adds nothing to them.
         w.Result(5, 3);
         w.Answer(w.Output(0));
       },
       true, 2, 0, 0,
       A + Started(L"Inbox", 9) + kFailedToMap + kNoDestination + kEnd + Summary(0, 0, kFailed), 5, 2},
      {"provider throws at the split",
       [](World& w) {
         w.Source(w.storeA, L"Inbox", 9);
         w.untouched.push_back(w.Source(w.storeA, L"Later", 2));
         w.Result(5, 3);
         w.Answer(w.Output(0));
         // A throw at the split is reported as an unknown error, unlike a throw on a folder's
         // first request, which counts as a failure to map it.
         w.AnswerThrow();
       },
       true, 2, 0, 0,
       A + Started(L"Inbox", 9) + kUnknownError + Reason(L"provider failure") + kEnd + Summary(0, 0, kFailed),
       5, 2},
      {"cancel during a continuing part",
       [](World& w) {
         w.Source(w.storeA, L"Inbox", 9);
         w.untouched.push_back(w.Source(w.storeA, L"Later", 2));
         w.Result(5, 3);
         // Five items from the first part and two from the second make 7. The folder still gets
         // its footer, and the run stops before Later.
         w.CancelAfter(7);
         w.Answer(w.Output(0));
         w.Answer(w.Output(1));
       },
       true, 1, 7, 0,
       A + Started(L"Inbox", 9) + Footer(7, 0, kSecondFile) + kEnd + Summary(7, 0, kAborted), 7, 2},
      {"first folder fails to map",
       [](World& w) {
         w.untouched.push_back(w.Source(w.storeA, L"Inbox", 3));
         w.untouched.push_back(w.Source(w.storeA, L"Later", 2));
         // An empty folder pointer, the provider's way of saying that it has no destination.
         w.Answer({});
       },
       true, 2, 0, 0,
       A + Started(L"Inbox", 3) + kFailedToMap + kNoDestination + kEnd + Summary(0, 0, kFailed), 0, 1},
      {"provider throws",
       [](World& w) {
         w.untouched.push_back(w.Source(w.storeA, L"Inbox", 3));
         // Thrown on the first request: the folder is reported as not mapped, with the exception's
         // text as the reason, and no item is read.
         w.AnswerThrow();
       },
       true, 2, 0, 0,
       A + Started(L"Inbox", 3) + kFailedToMap + Reason(L"provider failure") + kEnd + Summary(0, 0, kFailed),
       0, 1},
      {"stores A, B, A",
       [](World& w) {
         // The store header is written whenever the store differs from that of the folder before,
         // so A's appears twice here, while two folders in a row from A would share one.
         w.Source(w.storeA, L"One", 1);
         w.Source(w.storeB, L"Two", 1);
         w.Source(w.storeA, L"Three", 1);
         for (int i = 0; i < 3; ++i) w.Answer(w.Output(0));
       },
       true, 0, 3, 0,
       A + Started(L"One", 1) + Footer(1, 0, kFirstFile) + kEnd + B + Started(L"Two", 1) +
           Footer(1, 0, kFirstFile) + kEnd + A + Started(L"Three", 1) + Footer(1, 0, kFirstFile) +
           kEnd + Summary(3, 0, kSuccess),
       3, 3},
      {"failed items, then a clean folder",
       [](World& w) {
         w.Source(w.storeA, L"One", 2);
         w.Source(w.storeA, L"Two", 1);
         // Just One has an item 2, so Two is clean. The totals are 1 + 1 processed and 1 skipped,
         // and the clean last folder does not bring the code back from 3 to 0.
         w.Result(2, 1);
         w.Answer(w.Output(0));
         w.Answer(w.Output(0));
       },
       true, 3, 2, 1,
       A + Started(L"One", 2) + Footer(1, 1, kFirstFile) + kEnd + Started(L"Two", 1) +
           Footer(1, 0, kFirstFile) + kEnd + Summary(2, 1, kWithErrors),
       3, 2},
      {"mail destination given a calendar",
       [](World& w) {
         // The destination refuses the folder before any item is handed over: no item blocks, a
         // footer with 0, and a failed run that does not reach Later.
         w.Source(w.storeA, L"Calendar", 2, FolderType::Calendar);
         w.untouched.push_back(w.Source(w.storeA, L"Later", 2));
         w.Answer(w.Output(0));
       },
       true, 2, 0, 0,
       A + Started(L"Calendar", 2) + Footer(0, 0, kFirstFile) + kEnd + Summary(0, 0, kFailed), 0,
       1},
      {"journal folders are passed over",
       [](World& w) {
         // It leaves no "Started" line and makes no request, so the single answer is still there
         // for Inbox.
         w.Source(w.storeA, L"Journal", 2, FolderType::Journal);
         w.Source(w.storeA, L"Inbox", 1);
         w.Answer(w.Output(0));
       },
       true, 0, 1, 0,
       A + Started(L"Inbox", 1) + Footer(1, 0, kFirstFile) + kEnd + Summary(1, 0, kSuccess), 1, 1},
      {"no logger",
       [](World& w) {
         // The same split and failed item as above, to show that the totals do not depend on a
         // logger. The brief text is empty because it is not compared.
         w.Source(w.storeA, L"Inbox", 9);
         w.Result(3, 1);
         w.Result(5, 3);
         w.Answer(w.Output(0));
         w.Answer(w.Output(1));
       },
       false, 3, 8, 1, L"", 9, 2},
      {"an item that cannot be read",
       [](World& w) {
         // Items 1 to 3 reach the destination before the fourth fails, so the log has 3 blocks,
         // but the failed folder adds none of them to the totals.
         w.Source(w.storeA, L"Inbox", 6)->unreadableItem = 4;
         w.untouched.push_back(w.Source(w.storeA, L"Later", 2));
         w.Answer(w.Output(0));
       },
       true, 2, 0, 0,
       A + Started(L"Inbox", 6) + kUnknownError + Reason(L"unreadable item") + kEnd + Summary(0, 0, kFailed), 3, 1},
      {"exception from the destination",
       [](World& w) {
         w.Source(w.storeA, L"Inbox", 6);
         w.untouched.push_back(w.Source(w.storeA, L"Later", 2));
         // The destination fails while taking item 4, which has been recorded by then, so there
         // are 4 blocks and not 3.
         w.Result(4, ImportScript::kThrow);
         w.Answer(w.Output(0));
       },
       true, 2, 0, 0,
       A + Started(L"Inbox", 6) + kUnknownError + Reason(L"scripted failure") + kEnd + Summary(0, 0, kFailed),
       4, 1},
      {"exception from the presenter while a folder begins",
       [](World& w) {
         // This label is shown after the "Started" line and before the destination is requested,
         // hence the started folder with 0 requests.
         w.presenter->throwOn = L"FoldersLabel";
         w.untouched.push_back(w.Source(w.storeA, L"Inbox", 3));
         w.Answer(w.Output(0));
       },
       true, 2, 0, 0,
       A + Started(L"Inbox", 3) + kUnknownError + Reason(L"presenter failure") + kEnd + Summary(0, 0, kFailed),
       0, 0},
      {"exception while counting",
       [](World& w) {
         // The total is shown before any folder begins, so the error stands alone: no store
         // header, no "Started" line and no blank lines that close a folder.
         w.presenter->throwOn = L"OverallTotal";
         w.untouched.push_back(w.Source(w.storeA, L"Inbox", 3));
       },
       true, 2, 0, 0, kUnknownError + Reason(L"presenter failure") + Summary(0, 0, kFailed), 0, 0},
      {"an empty folder entry is passed over",
       [](World& w) {
         // The entry has no folder to ask anything of, so it must be passed over during counting
         // as well as during the export.
         w.folders.push_back({});
         w.Source(w.storeA, L"Inbox", 1);
         w.Answer(w.Output(0));
       },
       true, 0, 1, 0,
       A + Started(L"Inbox", 1) + Footer(1, 0, kFirstFile) + kEnd + Summary(1, 0, kSuccess), 1, 1},
      {"a folder whose store is gone",
       [](World& w) {
         // The store is a temporary, and nothing owns it once this statement ends. The folder is
         // exported all the same, without a store header, and A's header follows when Inbox
         // begins.
         w.Source(boost::make_shared<TestStore>("/src/gone", L"Gone"), L"Orphan", 1);
         w.Source(w.storeA, L"Inbox", 1);
         w.Answer(w.Output(0));
         w.Answer(w.Output(0));
       },
       true, 0, 2, 0,
       Started(L"Orphan", 1) + Footer(1, 0, kFirstFile) + kEnd + A + Started(L"Inbox", 1) +
           Footer(1, 0, kFirstFile) + kEnd + Summary(2, 0, kSuccess),
       2, 2},
      {"no provider",
       [](World& w) {
         w.untouched.push_back(w.Source(w.storeA, L"Inbox", 3));
         w.withoutProvider = true;
       },
       true, 2, 0, 0,
       A + Started(L"Inbox", 3) + kFailedToMap + kNoDestination + kEnd + Summary(0, 0, kFailed), 0, 0},
      {"exception from the output path",
       [](World& w) {
         w.Source(w.storeA, L"Inbox", 1);
         w.Answer(w.Output(0));
         // The path is asked for after the folders are done. The finished folder keeps its footer
         // and its 1 processed item, but the run as a whole ends as failed.
         w.provider->outputPathThrows = true;
       },
       true, 2, 1, 0,
       A + Started(L"Inbox", 1) + Footer(1, 0, kFirstFile) + kEnd + kUnknownError +
           Reason(L"output path failure") + Summary(1, 0, kFailed),
       1, 1},
  };

  for (const Case& c : cases) {
    std::vector<std::wstring> firstCalls;  // of the first mode
    std::wstring firstFile;
    // Each case in every way of handing items out, all giving the same.
    for (const PreparationMode& mode : kPreparationModes) {
      SCOPED_TRACE(std::string(c.name) + ", " + mode.name);
      const ScopedPreparationThreads threads(mode.threads);
      // Built anew for each mode, because a run uses up the answers, moves the folders' cursors
      // and fills the script's and presenter's records.
      World world;
      // Must come before build, as Source copies the setting into each folder it makes.
      world.readAhead = mode.readAhead;
      c.build(world);
      const auto logger = c.withLogger ? boost::make_shared<RecordingLogger>() : nullptr;
      ExportSummary summary;
      ExportFolders(summary, world.presenter, world.folders, logger, world.cancel,
                    world.withoutProvider ? nullptr : world.provider);
      // True for the first mode alone. The comparison of addresses works because mode is a
      // reference into the array; a copy would not match. The first mode's calls and log file
      // become the measure for the later modes.
      if (&mode == kPreparationModes) {
        firstCalls = world.presenter->calls;
        firstFile = logger ? logger->file : std::wstring();
      }
      EXPECT_EQ(world.presenter->calls, firstCalls);

      EXPECT_EQ(summary.code, c.code);
      EXPECT_EQ(summary.processed, c.processed);
      EXPECT_EQ(summary.skipped, c.skipped);
      EXPECT_EQ(summary.status, 0);
      EXPECT_EQ(world.provider->requests, c.requests);
      EXPECT_EQ(world.script->imported.size(), static_cast<std::size_t>(c.itemBlocks));
      // Counts items handed out by folders the run should not have reached, or should have failed
      // before reading.
      for (const auto& folder : world.untouched)
        EXPECT_EQ(folder->fetches, 0) << "a later folder was read";
      if (!logger) continue;
      EXPECT_EQ(logger->file, firstFile);
      EXPECT_EQ(logger->brief, c.brief);
      std::size_t blocks = 0;
      // Each item block has one such line, so the hits count the blocks; starting one character
      // further on finds the next.
      for (std::size_t at = logger->file.find(L"Subject : Item "); at != std::wstring::npos;
           at = logger->file.find(L"Subject : Item ", at + 1))
        ++blocks;
      EXPECT_EQ(blocks, static_cast<std::size_t>(c.itemBlocks));
      EXPECT_EQ(logger->flushedFile, logger->file) << "flushed at the end of the run";
    }
  }
}

TEST(ExportFolders, FlushesTheLogAtTheEndOfEachFolder) {
  World world;
  world.Source(world.storeA, L"One", 2);
  world.Source(world.storeA, L"Two", 1);
  const auto logger = boost::make_shared<RecordingLogger>();
  world.Answer(world.Output(0));
  world.Answer(world.Output(0));
  std::wstring flushedWhenTwoBegan;
  // Item 1 occurs in both folders, so the size is tested too: One brings 2 imports, and the third
  // is Two's first. What had been flushed by then must end with One's footer.
  world.script->afterItem = [&](const std::wstring& d) {
    if (d == ItemDescription(1) && world.script->imported.size() == 3)
      flushedWhenTwoBegan = logger->flushedFile;
  };
  ExportSummary summary;
  ExportFolders(summary, world.presenter, world.folders, logger, world.cancel, world.provider);

  const std::wstring firstFolderEnd = Footer(2, 0, kFirstFile) + kEnd;
  // Fatal, because the size subtraction below would wrap around on an empty text and make substr
  // throw.
  ASSERT_FALSE(flushedWhenTwoBegan.empty());
  EXPECT_EQ(flushedWhenTwoBegan.substr(flushedWhenTwoBegan.size() - firstFolderEnd.size()),
            firstFolderEnd);
}

// A logger whose every call fails, as one on a full or vanished disk might.
class FailingLogger final : public ILogger {
 public:
  void Log(const std::wstring&, bool, bool) override {
    // Counted before the throw, so the test can tell that the logger was really called.
    ++calls;
    throw std::runtime_error("log failure");
  }
  void Flush() override {
    ++calls;
    throw std::runtime_error("flush failure");
  }
  int calls = 0;
};

TEST(ExportFolders, AFailingLoggerEndsTheRunAsFailedWithoutThrowing) {
  World world;
  world.Source(world.storeA, L"Inbox", 2);
  const auto later = world.Source(world.storeA, L"Later", 2);
  world.Answer(world.Output(0));
  world.Answer(world.Output(0));
  const auto logger = boost::make_shared<FailingLogger>();
  ExportSummary summary;
  // The caller learns of the failure from the summary's code and not from an exception, even
  // though reporting the failure needs the logger that is failing.
  EXPECT_NO_THROW(
      ExportFolders(summary, world.presenter, world.folders, logger, world.cancel, world.provider));
  EXPECT_EQ(summary.code, 2);
  // Without this the code of 2 might come from some other failure, with the logger not used at
  // all.
  EXPECT_GT(logger->calls, 0);
  EXPECT_EQ(later->fetches, 0);
}

TEST(ExportFolders, ShowsTheFolderCountOfTheRun) {
  World world;
  // A container is not counted: the labels run to 2, and the total of 5 is 2 + 3.
  world.Source(world.storeA, L"Account", 0, FolderType::Generic, -1);
  world.Source(world.storeA, L"One", 2);
  world.Source(world.storeB, L"Two", 3);
  world.Answer(world.Output(0));
  world.Answer(world.Output(0));
  ExportSummary summary;
  ExportFolders(summary, world.presenter, world.folders, {}, {}, world.provider);

  std::vector<std::wstring> runCalls;
  // Leaves out the calls made for single items and for the current folder, so that just those
  // about the whole run are compared.
  for (const std::wstring& call : world.presenter->calls)
    if (call.rfind(L"Advance", 0) != 0 && call.rfind(L"Message", 0) != 0 &&
        call.rfind(L"Current", 0) != 0)
      runCalls.push_back(call);
  // The path is shown for each selected folder, the container included, which is why /src/A comes
  // twice before the first label.
  const std::vector<std::wstring> expected = {
      L"OverallTotal 5",  L"FilePath /src/A",
      L"FilePath /src/A", L"FoldersLabel Overall: Folders [ 1 / 2 ]",
      L"FilePath /src/B", L"FoldersLabel Overall: Folders [ 2 / 2 ]"};
  EXPECT_EQ(runCalls, expected);
  EXPECT_EQ(summary.processed, 5);
}

// The next folder starts reading once the folder before it has its last
// items in preparation, so that its first items are ready when that folder
// has ended (saved and committed); its export then begins without a second
// rewind. A folder read ahead but never imported lets go of what it read by
// the end of the run.
TEST(ExportFolders, TheNextFolderReadsAheadWhileTheFolderBeforeItEnds) {
  const ScopedPreparationThreads workers(2);
  World world;
  // Set before the Source calls, which copy it into the folders.
  world.readAhead = true;
  world.Source(world.storeA, L"One", 2);
  const auto two = world.Source(world.storeA, L"Two", 3);
  const auto three = world.Source(world.storeA, L"Three", 1);
  world.Answer(world.Output(0));
  world.Answer(world.Output(0));
  world.provider->answers.push_back({});  // Three has no destination
  std::vector<std::size_t> importedAtReadAhead;
  // Each hook notes how many items had been imported when its folder began to read ahead, which
  // places that moment within the run. The order of the two entries shows Two starting before
  // Three.
  two->onReadAhead = [&] { importedAtReadAhead.push_back(world.script->imported.size()); };
  three->onReadAhead = [&] { importedAtReadAhead.push_back(world.script->imported.size()); };
  ExportSummary summary;
  ExportFolders(summary, world.presenter, world.folders, {}, world.cancel, world.provider);

  // One's last item was being prepared; Two's first had been imported.
  EXPECT_EQ(importedAtReadAhead, (std::vector<std::size_t>{0, 2}));
  // Reading ahead must not change the order: One's two items come first, then Two's three.
  const std::vector<std::wstring> expected = {ItemDescription(1), ItemDescription(2), ItemDescription(1),
                                              ItemDescription(2), ItemDescription(3)};
  EXPECT_EQ(world.script->imported, expected);
  // The rewind made for reading ahead also serves the export. A second one would throw away the
  // items already prepared, and the fetch count below would show any item read twice.
  EXPECT_EQ(two->rewinds, 1);
  EXPECT_EQ(two->fetches, 3);
  EXPECT_EQ(three->rewinds, 2);  // read ahead, then let go of
  EXPECT_EQ(three->fetches, 0);
  // One and Two keep their 2 + 3 items although the run then fails to map Three.
  EXPECT_EQ(summary.processed, 5);
}

// A folder listed twice in a row is not read ahead for its second export
// while its first one still reads: each export hands out every item.
TEST(ExportFolders, AFolderListedTwiceInARowIsReadWholeEachTime) {
  const ScopedPreparationThreads workers(2);
  World world;
  world.readAhead = true;
  const auto twice = world.Source(world.storeA, L"Twice", 3);
  // The same object is listed twice, not a copy, so both exports share one cursor. Reading ahead
  // for the second would move it while the first still needs it.
  world.folders.push_back(twice);
  world.Answer(world.Output(0));
  world.Answer(world.Output(0));
  ExportSummary summary;
  ExportFolders(summary, world.presenter, world.folders, {}, world.cancel, world.provider);

  // Each export rewinds and hands out items 1 to 3, so the sequence appears twice in full, 6 in
  // all; a shared cursor that was disturbed would show as missing or mixed items.
  const std::vector<std::wstring> once = {ItemDescription(1), ItemDescription(2), ItemDescription(3)};
  std::vector<std::wstring> expected = once;
  expected.insert(expected.end(), once.begin(), once.end());
  EXPECT_EQ(world.script->imported, expected);
  EXPECT_EQ(twice->readAheads, 0);
  EXPECT_EQ(summary.processed, 6);
}

}  // namespace
