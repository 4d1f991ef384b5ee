/*
 * Loads an older-layout Apple Mail folder as a tree under a fresh root. Load makes the root, lets
 * the account scan fill it, and sets loaded_ only when the load was not cancelled. Without
 * populate the root stays empty.
 */
#include "engine/sources/AppleMailDBStoreV1.h"

#include <boost/filesystem/path.hpp>
#include <boost/make_shared.hpp>

#include "engine/model/FolderType.h"
#include "engine/model/StoreType.h"
#include "engine/sources/AppleAssetFolder.h"
#include "engine/sources/AppleMailFolderScan.h"
#include "engine/sources/FolderWalkGuard.h"

namespace TobrinxMIMEEngineCommon {

AppleMailDBStoreV1::AppleMailDBStoreV1(const std::string& path, const std::wstring& name)
    : AssetStoreBase(path, name, StoreType::AppleMailDatabase) {}

int AppleMailDBStoreV1::Load(const boost::shared_ptr<IProgressPresenter>& presenter,
                             const boost::shared_ptr<ICancelable>& cancel, const boost::shared_ptr<ILogger>& logger,
                             bool /*create*/, bool populate) {
  if (presenter) presenter->SetFilePath(boost::filesystem::path(GetPath()).wstring());
  // The folder gets its store through shared_from_this, so a boost::shared_ptr must already own
  // the store when Load is called.
  const boost::shared_ptr<AppleAssetFolder> root = boost::make_shared<AppleAssetFolder>(
      -1, L"Store Root", std::string(), shared_from_this(), boost::shared_ptr<IAssetFolder>());
  root_ = root;
  if (populate) {
    FolderWalkGuard guard(GetPath());
    PopulateAppleMailAccounts(GetPath(), root, false, AppleMailScanContext{shared_from_this(), presenter, cancel, guard});
  }
  // A cancelled scan just returns early without a status, so the cancel object is asked again here
  // before a partly built tree can pass as loaded.
  if (cancel && cancel->IsCancelled()) {
    Close(presenter, logger);
    return 1;
  }
  loaded_ = true;
  return 0;
}

bool AppleMailDBStoreV1::SupportsFolderType(int folderType) const { return folderType == FolderType::Mail; }

}  // namespace TobrinxMIMEEngineCommon
