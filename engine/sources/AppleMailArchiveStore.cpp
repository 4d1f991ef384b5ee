/*
 * Loads a directory of exported mailboxes as a store. Load makes a nameless root folder over the
 * store's path, lets the populate step hang the mailboxes below it, and marks the store loaded
 * only if no cancel was requested.
 */
#include "engine/sources/AppleMailArchiveStore.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include "engine/model/StoreType.h"
#include "engine/sources/AppleMailArchiveAssetFolder.h"
#include "engine/sources/FolderWalkGuard.h"
#include "engine/sources/PopulateMailboxExportFolders.h"

namespace fs = boost::filesystem;

namespace TobrinxMIMEEngineCommon {

AppleMailArchiveStore::AppleMailArchiveStore(const std::string& path, const std::wstring& name)
    : AssetStoreBase(path, name, StoreType::AppleMailMailbox) {}

int AppleMailArchiveStore::Load(const boost::shared_ptr<IProgressPresenter>& presenter,
                                const boost::shared_ptr<ICancelable>& cancel,
                                const boost::shared_ptr<ILogger>& logger, bool create, bool populate) {
  if (presenter) presenter->SetFilePath(fs::path(GetPath()).wstring());
  if (create && !fs::exists(GetPath())) fs::create_directories(GetPath());
  // The root has no parent, which is how the folder class recognises it. The store must already be
  // owned by a shared_ptr here, since shared_from_this needs one; a constructor could not do this.
  const boost::shared_ptr<AppleMailArchiveAssetFolder> root = boost::make_shared<AppleMailArchiveAssetFolder>(
      GetPath(), std::wstring(), shared_from_this(), boost::shared_ptr<IAssetFolder>());
  root_ = root;
  if (populate) {
    FolderWalkGuard guard(GetPath());
    PopulateMailboxExportFolders(shared_from_this(), GetPath(), root, presenter, cancel, guard);
  }
  // Checked after the walk, so a cancel during it closes the partly built tree instead of
  // reporting it as loaded.
  if (cancel && cancel->IsCancelled()) {
    Close(presenter, logger);
    return 1;
  }
  loaded_ = true;
  return 0;
}

bool AppleMailArchiveStore::SupportsFolderType(int /*folderType*/) const { return false; }

}  // namespace TobrinxMIMEEngineCommon
