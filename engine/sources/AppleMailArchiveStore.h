#pragma once

#include <string>

#include "engine/model/AssetStoreBase.h"

namespace TobrinxMIMEEngineCommon {

// A folder of mailboxes exported from Apple Mail: ".mbox" packages, each
// holding an "mbox" file, with sub-mailboxes in a directory of the package's
// name beside it.
class AppleMailArchiveStore : public AssetStoreBase {
 public:
  AppleMailArchiveStore(const std::string& path, const std::wstring& name);

  // Builds the folder tree: 0 loaded, 1 cancelled (the store is closed
  // again). With create set a missing folder is created first.
  int Load(const boost::shared_ptr<IProgressPresenter>& presenter, const boost::shared_ptr<ICancelable>& cancel,
           const boost::shared_ptr<ILogger>& logger, bool create, bool populate) override;
  // False: the store takes no new folders.
  bool SupportsFolderType(int folderType) const override;
};

}  // namespace TobrinxMIMEEngineCommon
