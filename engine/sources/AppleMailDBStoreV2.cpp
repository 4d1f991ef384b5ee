/*
 * Loads a newer-layout Apple Mail folder as a tree under a fresh root. Load first finds the
 * versioned folder that holds the accounts, then hands it to the shared account scan. Standard
 * exceptions and cancellation both end in Close and a non-zero code.
 */
#include "engine/sources/AppleMailDBStoreV2.h"

#include <exception>

#include <boost/filesystem/path.hpp>
#include <boost/make_shared.hpp>

#include "engine/model/FolderType.h"
#include "engine/model/StoreType.h"
#include "engine/sources/AppleAssetFolder.h"
#include "engine/sources/AppleMailFolderScan.h"
#include "engine/sources/FolderWalkGuard.h"
#include "engine/sources/NewerLayoutFolder.h"

namespace TobrinxMIMEEngineCommon {

AppleMailDBStoreV2::AppleMailDBStoreV2(const std::string& path, const std::wstring& name)
    : AssetStoreBase(path, name.empty() ? std::wstring(L"Apple Mail Database") : name,
                     StoreType::AppleMailDatabase) {}

int AppleMailDBStoreV2::Load(const boost::shared_ptr<IProgressPresenter>& presenter,
                             const boost::shared_ptr<ICancelable>& cancel, const boost::shared_ptr<ILogger>& logger,
                             bool /*create*/, bool populate) {
  try {
    if (presenter) presenter->SetFilePath(boost::filesystem::path(GetPath()).wstring());
    const boost::shared_ptr<AppleAssetFolder> root = boost::make_shared<AppleAssetFolder>(
        -1, L"Store Root", std::string(), shared_from_this(), boost::shared_ptr<IAssetFolder>());
    root_ = root;
    // An unpopulated load ends here with an empty root, before the cancel object is asked, so it
    // returns 0 even after a cancel.
    if (!populate) {
      loaded_ = true;
      return 0;
    }
    FolderWalkGuard guard(GetPath());
    PopulateAppleMailAccounts(FindNewerLayoutFolder(GetPath()), root, true,
                              AppleMailScanContext{shared_from_this(), presenter, cancel, guard});
  } catch (const std::exception&) {
    // Errors met while listing inside an account do not arrive here: the folder scan catches them
    // itself, and the load can still return 0 with the folders built so far.
    Close(presenter, logger);
    return 2;
  }
  if (cancel && cancel->IsCancelled()) {
    Close(presenter, logger);
    return 1;
  }
  loaded_ = true;
  return 0;
}

bool AppleMailDBStoreV2::SupportsFolderType(int folderType) const { return folderType == FolderType::Mail; }

}  // namespace TobrinxMIMEEngineCommon
