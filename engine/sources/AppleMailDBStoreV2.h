#pragma once

#include <string>

#include "engine/model/AssetStoreBase.h"

namespace TobrinxMIMEEngineCommon {

// An Apple Mail data folder of the newer layout: account directories inside
// its "V2" folder (or the highest "V<n>"), mailbox directories ".mbox" whose
// messages lie below a UUID-named directory.
class AppleMailDBStoreV2 : public AssetStoreBase {
 public:
  // An empty name becomes "Apple Mail Database".
  AppleMailDBStoreV2(const std::string& path, const std::wstring& name);

  // Builds the whole folder tree and counts the messages: 0 loaded,
  // 1 cancelled, 2 failed (no newer-layout folder, or it cannot be listed);
  // the store is closed again after 1 and 2. Create is ignored.
  int Load(const boost::shared_ptr<IProgressPresenter>& presenter, const boost::shared_ptr<ICancelable>& cancel,
           const boost::shared_ptr<ILogger>& logger, bool create, bool populate) override;
  // True only for mail folders.
  bool SupportsFolderType(int folderType) const override;
};

}  // namespace TobrinxMIMEEngineCommon
