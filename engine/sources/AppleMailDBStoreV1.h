#pragma once

#include <string>

#include "engine/model/AssetStoreBase.h"

namespace TobrinxMIMEEngineCommon {

// An Apple Mail data folder of the older layout: account directories holding
// mailbox directories, each with a "Messages" directory of .emlx files.
class AppleMailDBStoreV1 : public AssetStoreBase {
 public:
  AppleMailDBStoreV1(const std::string& path, const std::wstring& name);

  // Builds the whole folder tree and counts the messages: 0 loaded,
  // 1 cancelled (the store is closed again). Create is ignored. A data folder
  // that cannot be listed raises boost::filesystem::filesystem_error.
  int Load(const boost::shared_ptr<IProgressPresenter>& presenter, const boost::shared_ptr<ICancelable>& cancel,
           const boost::shared_ptr<ILogger>& logger, bool create, bool populate) override;
  // True only for mail folders.
  bool SupportsFolderType(int folderType) const override;
};

}  // namespace TobrinxMIMEEngineCommon
