/*
 * Runs the same source through ExportFolders twice for each variant, first with a worker thread
 * count of 0 and then with the default count, and expects equal results. Each test hands
 * ExpectTheSameThroughTheWorkers a maker that builds a fresh store, and Convert turns that store
 * into PST files, a log and a summary in a folder of its own. The files are then read back from
 * disk and compared through DumpPst and FirstDifference. The thread count is a static setting that
 * Convert changes and puts back, so conversions have to run one after another.
 */
#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/model/ExportFolders.h"
#include "engine/model/ExportSummary.h"
#include "engine/model/ICancelable.h"
#include "engine/model/PreparationWorkers.h"
#include "engine/model/TobrinxLogger.h"
#include "engine/output/OutputPSTStoreProvider.h"
#include "engine/output/PSTAssetStore.h"
#include "engine/sources/AppleMailArchiveStore.h"
#include "engine/sources/AppleMailDBStoreV1.h"
#include "engine/sources/AppleMailDBStoreV2.h"
#include "tests/engine/output/ConverterFixtures.h"
#include "tests/engine/output/PstDump.h"
#include "tests/support/test_paths.h"

// A conversion through the preparation workers gives what the one-thread run
// gives. Each generated source is converted both ways, with no size limit,
// with a limit that splits it into several files, and cancelled after its
// 7th item; the two are compared file by file, message by message and
// property by property (search keys and the times messages are made at
// excepted), and the logs line by line.

namespace {

using namespace TobrinxMIMEEngineCommon;
namespace fs = boost::filesystem;

const char kLogName[] = "Detailed Log Report.txt";
// Splits each generated source (1 to 2 MB) into a few files.
const long kSplittingLimit = 400000;

// Cancelled once it has been asked `after` times: the loop asks after each item.
class CancelAfter final : public ICancelable {
 public:
  explicit CancelAfter(int after) : after_(after) {}
  // With after_ = 7, calls 1 to 6 return false, and the 7th and each later one return true. The
  // count goes up inside a const method, which is why asked_ is mutable.
  bool IsCancelled() const override { return ++asked_ >= after_; }

 private:
  int after_;
  mutable int asked_ = 0;
};

struct Variant {
  // Becomes part of the output folder's name as well as of the failure trace, so it has to differ
  // between variants and be usable in a path.
  const char* name;
  long limit;
  int cancelAfter;  // 0 for never
};
// The checks follow these numbers: a nonzero limit must give at least three files, and a nonzero
// cancelAfter must end with code 1.
const Variant kVariants[] = {{"whole", 0, 0}, {"split", kSplittingLimit, 0}, {"cancelled", 0, 7}};

// What one run leaves for the comparison. The PST files and the log stay on disk under dir; only
// their names and the two reports are kept in memory.
struct Conversion {
  std::string dir;
  ExportSummary summary;
  std::wstring brief;
  std::vector<std::string> files;  // the PST files, by name
};

using StoreMaker = std::function<boost::shared_ptr<IAssetStore>()>;

// Appends the folders below `folder` depth first, each parent ahead of its children: a root with A
// (holding B) and C gives A, B, C. The starting folder is not added, so a caller that wants it
// must push it first.
void CollectFolders(const boost::shared_ptr<IAssetFolder>& folder, std::vector<boost::shared_ptr<IAssetFolder>>& all) {
  for (const boost::shared_ptr<IAssetFolder>& child : folder->GetSubFolders()) {
    all.push_back(child);
    CollectFolders(child, all);
  }
}

Conversion Convert(const StoreMaker& makeStore, bool withRoot, const Variant& variant, unsigned threads,
                   const std::string& dirName) {
  // Set before the store is made and loaded, so the whole conversion runs under this count.
  PreparationWorkers::SetThreadCount(threads);
  Conversion result;
  const boost::shared_ptr<IAssetStore> store = makeStore();
  // A gtest ASSERT cannot be used in a function that returns a value, so a failed load is recorded
  // and the run goes on.
  EXPECT_EQ(store->Load({}, {}, {}, false, true), 0);
  std::vector<boost::shared_ptr<IAssetFolder>> folders;
  if (withRoot) folders.push_back(store->GetRootFolder());
  CollectFolders(store->GetRootFolder(), folders);

  result.dir = test_support::OutputDir(dirName);
  auto logger = boost::make_shared<TobrinxLogger>((fs::path(result.dir) / kLogName).string());
  auto provider = boost::make_shared<OutputPSTStoreProvider>(result.dir, std::vector<int>(), variant.limit,
                                                             L"Apple Mail Export", converter_test::TemplatePath(true));
  // Made anew for each run, so the counting starts from 0 in both runs that are compared. A null
  // pointer stands for a run without cancellation.
  const boost::shared_ptr<ICancelable> cancel =
      variant.cancelAfter ? boost::make_shared<CancelAfter>(variant.cancelAfter) : boost::shared_ptr<ICancelable>();
  ExportFolders(result.summary, {}, folders, logger, cancel, provider);
  // A store that is still current after the export must be closed before its file is read back;
  // the check covers a run that has none.
  if (provider->GetCurrentStore()) provider->GetCurrentStore()->Close({}, {});
  // The brief report has to be taken while the logger is still held. The references to logger and
  // provider are then dropped before anything opens the log or the PST files for reading.
  result.brief = logger->GetBriefReport();
  logger.reset();
  provider.reset();
  // Put the static setting back, so that a run with 0 threads does not carry over into later
  // tests.
  PreparationWorkers::SetThreadCount(PreparationWorkers::DefaultThreadCount());

  for (fs::directory_iterator it(result.dir), end; it != end; ++it)
    if (it->path().extension() == ".pst") result.files.push_back(it->path().filename().string());
  // directory_iterator promises no order, and the name lists of two runs are compared element by
  // element.
  std::sort(result.files.begin(), result.files.end());
  return result;
}

// The lines of the detailed log, the output folder's path written as <output>.
std::vector<std::string> LogOf(const Conversion& conversion) {
  std::ifstream in((fs::path(conversion.dir) / kLogName).string(), std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // The two runs write to different folders, so a path in the log would make otherwise equal
    // lines differ.
    boost::algorithm::replace_all(line, conversion.dir, "<output>");
    lines.push_back(line);
  }
  return lines;
}

void ExpectTheSameThroughTheWorkers(const std::string& sourceName, const StoreMaker& makeStore, bool withRoot) {
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    // The window opens before the first run and closes after the second, so the times stamped in
    // either run lie inside it and are masked in both dumps.
    const std::time_t from = std::time(nullptr);
    const std::string name = "engine/output/pipeline_" + sourceName + "_" + variant.name;
    const Conversion alone = Convert(makeStore, withRoot, variant, 0, name + "_one_thread");
    const Conversion workers =
        Convert(makeStore, withRoot, variant, PreparationWorkers::DefaultThreadCount(), name + "_workers");
    const std::time_t to = std::time(nullptr);

    EXPECT_EQ(workers.summary.code, alone.summary.code);
    EXPECT_EQ(workers.summary.processed, alone.summary.processed);
    EXPECT_EQ(workers.summary.skipped, alone.summary.skipped);
    EXPECT_EQ(workers.brief, alone.brief);
    EXPECT_EQ(output_test::FirstDifference(LogOf(alone), LogOf(workers)), "") << "in the log";
    // Fatal, because the loop below opens the same names in both folders. A failure also ends the
    // function, so the variants still to come are not run.
    ASSERT_EQ(workers.files, alone.files);
    for (const std::string& file : alone.files) {
      SCOPED_TRACE(file);
      const std::vector<std::string> expected = output_test::DumpPst((fs::path(alone.dir) / file).string(), from, to);
      // Two nearly empty dumps would compare as equal, so the dump must have some substance first.
      EXPECT_GT(expected.size(), 100u);
      EXPECT_EQ(output_test::FirstDifference(expected,
                                             output_test::DumpPst((fs::path(workers.dir) / file).string(), from, to)),
                "");
    }
    // If the limit stopped splitting the source, this variant would only repeat the first one.
    if (variant.limit) {
      EXPECT_GT(alone.files.size(), 2u) << "the limit splits the source";
    }
    // Checking the one-thread run is enough, as the comparison of codes above ties the other run
    // to it.
    if (variant.cancelAfter) {
      EXPECT_EQ(alone.summary.code, 1);
    }
  }
}

TEST(PipelineOutput, OlderLayoutAsInOneThread) {
  REQUIRE_SHARED(source, "corpora/sources/v1");
  if (converter_test::TemplatePath(true).empty()) GTEST_SKIP() << "no generated template";
  // The lambda builds a new store at each call, so no state passes from one conversion to the
  // next. With false only the folders below the root are exported.
  ExpectTheSameThroughTheWorkers(
      "v1", [&] { return boost::make_shared<AppleMailDBStoreV1>(source, L"Apple Mail Database"); }, false);
}

TEST(PipelineOutput, NewerLayoutAsInOneThread) {
  REQUIRE_SHARED(source, "corpora/sources/v2");
  if (converter_test::TemplatePath(true).empty()) GTEST_SKIP() << "no generated template";
  ExpectTheSameThroughTheWorkers(
      "v2", [&] { return boost::make_shared<AppleMailDBStoreV2>(source, L"Apple Mail Database"); }, false);
}

TEST(PipelineOutput, ExportedMailboxesAsInOneThread) {
  REQUIRE_SHARED(source, "corpora/sources/mbox");
  if (converter_test::TemplatePath(true).empty()) GTEST_SKIP() << "no generated template";
  // Passes true, unlike the two database tests: here the root folder itself is exported as well,
  // ahead of its subfolders.
  ExpectTheSameThroughTheWorkers(
      "mbox", [&] { return boost::make_shared<AppleMailArchiveStore>(source, L"Apple Mail Database"); }, true);
}

}  // namespace
