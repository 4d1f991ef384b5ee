/*
 * Runs ImportFrom on scripted folders and checks the returned state, the detailed log, the
 * presenter's calls and the number of items taken from the source. The cases are repeated for
 * every preparation mode, so reading ahead must not change what a run reports. The source gives
 * items through GetNextAsset, and the destination's script decides what ImportAsset returns for
 * them. In the cases marked to continue, a second folder goes on with the same source and the
 * state the first call returned.
 */
#include <map>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/model/FolderType.h"
#include "engine/model/ResultCodes.h"
#include "tests/engine/model/ScriptedAssets.h"

namespace {

using namespace TobrinxMIMEEngineCommon;
using namespace test_assets;

const std::wstring kItemEnd = L"\r\n\r\n";
const std::wstring kErrorLine = L"\r\nERROR : Error occurred while converting this item.";

struct Expected {
  int code;
  long processed, skipped;
  int status;
};

// Compares field by field, so one run shows every field that differs; the call's name tells a
// first call from a continuing one.
void ExpectState(const ImportState& state, const Expected& expected, const char* call) {
  EXPECT_EQ(state.code, expected.code) << call;
  EXPECT_EQ(state.processed, expected.processed) << call;
  EXPECT_EQ(state.skipped, expected.skipped) << call;
  EXPECT_EQ(state.status, expected.status) << call;
}

// The detailed log of items [first, last] of a run where `failed` failed.
std::wstring ItemBlocks(int first, int last, const std::vector<int>& failed = {}) {
  // With first 1, last 3 and failed {2}, the error line stands between the description of item 2
  // and its blank line, while items 1 and 3 have just description and end.
  std::wstring log;
  for (int n = first; n <= last; ++n) {
    log += ItemDescription(n);
    for (int f : failed)
      if (f == n) log += kErrorLine;
    log += kItemEnd;
  }
  return log;
}

TEST(ImportLoop, Cases) {
  // In the rows, Expected reads code, processed, skipped, status. Status is the result of the last
  // item imported: when the second of three fails it is back to 0 after item 3, but when the last
  // fails it stays 1. An item that fills the output (result 3) counts as processed, not skipped,
  // and a cancel on that same item decides the code, 1, while status still shows 3.
  struct Case {
    const char* name;
    int sourceType, items, destType;
    std::map<int, int> results;  // item number -> ImportAsset result
    int cancelAfter;             // item number after which the user cancels; 0 for never
    Expected first;
    int fetchedFirst;  // items the first call takes from the source
    std::wstring firstLog;
    // Counts run on over both calls: full at the second of five gives 2 processed, then 5 after
    // items 3 to 5. When the output fills at the last item, the second call finds nothing left,
    // logs nothing and just brings status from 3 back to 0.
    bool continues;  // a second call on a new destination with the first's result
    Expected second;
    std::wstring secondLog;
  };
  // clang-format off
  const Case cases[] = {
      {"no items", FolderType::Mail, 0, FolderType::Mail, {}, 0, {0, 0, 0, 0}, 0, L"", false, {}, L""},
      {"second of three fails", FolderType::Mail, 3, FolderType::Mail, {{2, 1}}, 0, {3, 2, 1, 0}, 3,
       ItemBlocks(1, 3, {2}), false, {}, L""},
      {"last fails", FolderType::Mail, 3, FolderType::Mail, {{3, 1}}, 0, {3, 2, 1, 1}, 3,
       ItemBlocks(1, 3, {3}), false, {}, L""},
      {"cancel during the first of five", FolderType::Mail, 5, FolderType::Mail, {}, 1, {1, 1, 0, 0},
       1, ItemBlocks(1, 1), false, {}, L""},
      {"full at the second of five", FolderType::Mail, 5, FolderType::Mail, {{2, 3}}, 0,
       {3, 2, 0, 3}, 2, ItemBlocks(1, 2), true, {3, 5, 0, 0}, ItemBlocks(3, 5)},
      {"full at the last item", FolderType::Mail, 2, FolderType::Mail, {{2, 3}}, 0, {3, 2, 0, 3}, 2,
       ItemBlocks(1, 2), true, {3, 2, 0, 0}, L""},
      {"cancel on the item that fills the output", FolderType::Mail, 4, FolderType::Mail, {{2, 3}},
       2, {1, 2, 0, 3}, 2, ItemBlocks(1, 2), false, {}, L""},
      {"generic destination takes mail", FolderType::Mail, 2, FolderType::Generic, {}, 0,
       {0, 2, 0, 0}, 2, ItemBlocks(1, 2), false, {}, L""},
      {"mail destination refuses a calendar", FolderType::Calendar, 2, FolderType::Mail, {}, 0,
       {2, 0, 0, 0}, 0, L"", false, {}, L""},
  };
  // clang-format on

  for (const Case& c : cases) {
    std::vector<std::wstring> firstCalls;  // of the first mode
    // Each case in every way of handing items out, all giving the same.
    for (const PreparationMode& mode : kPreparationModes) {
      SCOPED_TRACE(std::string(c.name) + ", " + mode.name);
      // Declared before the folders, so it is destroyed after them and the thread count stays in
      // force while the source still reads ahead.
      const ScopedPreparationThreads threads(mode.threads);
      const auto store = boost::make_shared<TestStore>("/src", L"S");
      const auto source = boost::make_shared<TestFolder>(L"Inbox", c.sourceType, c.items, store);
      source->AddItems(c.items);
      source->readAhead = mode.readAhead;
      const auto script = boost::make_shared<ImportScript>();
      for (const auto& r : c.results) script->results[ItemDescription(r.first)] = r.second;
      const auto cancel = boost::make_shared<CancelFlag>();
      if (c.cancelAfter)
        script->afterItem = [&](const std::wstring& d) {
          // Raised from inside ImportAsset, so the current item still finishes and is counted; the
          // loop stops before it takes the next one.
          if (d == ItemDescription(c.cancelAfter)) cancel->raised = true;
        };
      const auto dest = boost::make_shared<TestFolder>(L"Out", c.destType, 0, store);
      dest->script = script;
      const auto presenter = boost::make_shared<RecordingPresenter>();
      const auto logger = boost::make_shared<RecordingLogger>();

      ImportState fresh;
      // A first call must not keep the code it is given: the run with no items has to come back
      // with 0.
      fresh.code = ImportResult::Failed;
      const ImportState first = dest->ImportFrom(source, presenter, logger, cancel, fresh);
      ExpectState(first, c.first, "first call");
      // Counts items handed out, not those prepared ahead, which is why one number holds for all
      // modes.
      EXPECT_EQ(source->fetches, c.fetchedFirst);
      EXPECT_EQ(logger->file, c.firstLog);
      EXPECT_TRUE(logger->brief.empty());
      // A rewind would make the continuing call start again at item 1 instead of after the item
      // that filled the output.
      EXPECT_EQ(source->rewinds, 0);

      if (first.code == ImportResult::Failed) {
        EXPECT_TRUE(presenter->calls.empty());
      } else {
        // An assertion that ends the test here, since the next lines index the first two calls.
        ASSERT_GE(presenter->calls.size(), 2u);
        EXPECT_EQ(presenter->calls[0], L"CurrentTotal " + std::to_wstring(c.items));
        EXPECT_EQ(presenter->calls[1], L"CurrentLabel Folder: Inbox");
        // Total and label come once, then Advance and Message for each item taken: three items
        // make 8 calls.
        EXPECT_EQ(presenter->calls.size(), 2u + 2u * c.fetchedFirst);
      }

      if (c.continues) {
        const auto next = boost::make_shared<TestFolder>(L"Out", c.destType, 0, store);
        next->script = script;
        presenter->calls.clear();
        logger->file.clear();
        // Passing the first state is what carries the counts over and marks the call as a
        // continuation.
        const ImportState second = next->ImportFrom(source, presenter, logger, cancel, first);
        ExpectState(second, c.second, "continuing call");
        EXPECT_EQ(logger->file, c.secondLog);
        // A continuing call keeps the folder's total and label.
        for (const std::wstring& call : presenter->calls)
          EXPECT_TRUE(call.rfind(L"Advance ", 0) == 0 || call.rfind(L"Message ", 0) == 0);
      }

      // The address is that of the array's first element only in the first round, whose calls
      // become the reference for the others. In continuing cases these are the second call's, as
      // the list was cleared before it.
      if (&mode == kPreparationModes) firstCalls = presenter->calls;
      EXPECT_EQ(presenter->calls, firstCalls);
    }
  }
}

TEST(ImportLoop, ShowsEachItemWithItsWeightBeforeImportingIt) {
  const auto store = boost::make_shared<TestStore>("/src", L"S");
  // The -1 doesn't reach the total: GetItemCount of this folder adds up the weights, 2 items of
  // 700 making 1400.
  const auto source = boost::make_shared<TestFolder>(L"Archive", FolderType::Mail, -1, store);
  source->AddItems(2, 700);
  const auto dest = boost::make_shared<TestFolder>(L"Out", FolderType::Mail, 0, store);
  dest->script = boost::make_shared<ImportScript>();
  const auto presenter = boost::make_shared<RecordingPresenter>();

  // Logger and cancel flag are left empty; the loop has to run without them.
  dest->ImportFrom(source, presenter, {}, {}, ImportState());
  const std::vector<std::wstring> expected = {
      L"CurrentTotal 1400", L"CurrentLabel Folder: Archive",
      L"Advance 700",       L"Message " + ItemDescription(1),
      L"Advance 700",       L"Message " + ItemDescription(2)};
  EXPECT_EQ(presenter->calls, expected);
  EXPECT_EQ(dest->script->imported.size(), 2u);
}

TEST(ImportLoop, AnExceptionFromTheDestinationPassesOut) {
  const auto store = boost::make_shared<TestStore>("/src", L"S");
  const auto source = boost::make_shared<TestFolder>(L"Inbox", FolderType::Mail, 3, store);
  source->AddItems(3);
  const auto dest = boost::make_shared<TestFolder>(L"Out", FolderType::Mail, 0, store);
  dest->script = boost::make_shared<ImportScript>();
  dest->script->results[ItemDescription(2)] = ImportScript::kThrow;
  const auto logger = boost::make_shared<RecordingLogger>();

  EXPECT_THROW(dest->ImportFrom(source, {}, logger, {}, ImportState()), std::runtime_error);
  // Item 2 has its description in the log but neither error line nor end, since the description is
  // written before ImportAsset and the rest after it returns.
  EXPECT_EQ(logger->file, ItemBlocks(1, 1) + ItemDescription(2));
}

}  // namespace
