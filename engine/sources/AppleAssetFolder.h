#pragma once

#include <string>

#include "engine/model/AssetFolderBase.h"

namespace TobrinxMIMEEngineCommon {

// A container folder of an Apple Mail data folder: the store's root, an
// account, a plain directory. Holds no items of its own.
class AppleAssetFolder : public AssetFolderBase {
 public:
  AppleAssetFolder(long count, const std::wstring& name, const std::string& path,
                   const boost::weak_ptr<IAssetStoreMutable>& store,
                   const boost::shared_ptr<IAssetFolder>& parent);

  void ScanItems() override;
  long GetItemCount() const override;
  boost::shared_ptr<IAssetQueryResult> GetNextAsset() override;
  void Rewind() override;
  // Throws std::runtime_error "Not implemented.".
  void ReservedOperation() override;
  // True for a ".emlx" file, ignoring case.
  bool IsSupportedFile(const std::string& path) override;
};

}  // namespace TobrinxMIMEEngineCommon
