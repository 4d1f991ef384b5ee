#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/model/AssetFolderBase.h"
#include "engine/model/FolderType.h"
#include "engine/model/IEmailAsset.h"
#include "engine/model/ILogger.h"
#include "engine/sources/AppleMailArchiveAssetFolder.h"
#include "engine/sources/MessageLimits.h"
#include "tests/engine/sources/SourceFixtures.h"
#include "tests/engine/sources/SourceStoreTestSupport.h"
#include "tests/support/test_paths.h"

using namespace TobrinxMIMEEngineCommon;
namespace fs = boost::filesystem;

namespace {

// A destination that, like the PST folder, fails every item without content.
class ContentCheckingFolder : public AssetFolderBase {
 public:
  ContentCheckingFolder()
      : AssetFolderBase(-1, L"Destination", std::string(), boost::weak_ptr<IAssetStoreMutable>(),
                        boost::shared_ptr<IAssetFolder>()) {
    type_ = FolderType::Mail;
  }
  long GetItemCount() const override { return 0; }
  boost::shared_ptr<IAssetQueryResult> GetNextAsset() override { return {}; }
  void Rewind() override {}
  void ReservedOperation() override {}
  bool IsSupportedFile(const std::string&) override { return false; }
  int ImportAsset(const boost::shared_ptr<IAsset>& item, const boost::shared_ptr<IProgressPresenter>&,
                  const boost::shared_ptr<ILogger>&, const boost::shared_ptr<ICancelable>&) override {
    const auto email = boost::dynamic_pointer_cast<IEmailAsset>(item);
    return email && email->HasContent() ? 0 : 1;
  }
};

class CollectingLogger : public ILogger {
 public:
  void Log(const std::wstring& text, bool, bool) override { log += text; }
  void Flush() override {}
  std::wstring log;
};

}  // namespace

// A message past the size limit is never held in memory: it is counted as
// failed, and the log says which file held it.
TEST(SkippedItems, OversizedMboxMessageIsLoggedAndCountedAsFailed) {
  const fs::path dir = test_support::OutputDir("sources/import_oversized");
  const fs::path mbox = dir / "Big.mbox" / "mbox";
  const std::string head = "From a\nSubject: big\n\n";
  source_fixtures::WriteFile(mbox, head);
  // A sparse stretch of zero bytes makes the message longer than the limit
  // without writing it.
  const unsigned long long hole = kMaxMessageBytes + 10;
  ASSERT_EQ(::truncate(mbox.c_str(), static_cast<off_t>(head.size() + hole)), 0);
  {
    std::FILE* file = std::fopen(mbox.c_str(), "ab");
    ASSERT_TRUE(file);
    std::fputs("\nFrom b\nSubject: small\n\nbody\n", file);
    std::fclose(file);
  }
  const auto source = boost::make_shared<AppleMailArchiveAssetFolder>(
      (dir / "Big").string(), L"Big", boost::weak_ptr<IAssetStoreMutable>(), boost::shared_ptr<IAssetFolder>());
  const auto destination = boost::make_shared<ContentCheckingFolder>();
  const auto logger = boost::make_shared<CollectingLogger>();
  const ImportState state = destination->ImportFrom(source, {}, logger, {}, ImportState{2, 0, 0, 0});
  EXPECT_EQ(state.processed, 1);
  EXPECT_EQ(state.skipped, 1);
  EXPECT_EQ(state.code, 3);
  // Two header lines and the line of zeros with their line ends.
  const unsigned long long size = 13 + 1 + hole + 1;
  EXPECT_EQ(logger->log.find(L"Skipped : mbox message is exceptionally large: " + mbox.wstring() + L" (" +
                             std::to_wstring(size) + L" bytes)\r\nERROR : Error occurred while converting this item."),
            0u)
      << source_fixtures::Utf8(logger->log);
  EXPECT_NE(logger->log.find(L"Subject : small"), std::wstring::npos);
}
