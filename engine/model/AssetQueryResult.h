#pragma once

#include <boost/shared_ptr.hpp>

#include "engine/model/IAssetQueryResult.h"

namespace TobrinxMIMEEngineCommon {

// An item with its progress weight, as a folder's cursor hands it out.
class AssetQueryResult : public IAssetQueryResult {
 public:
  AssetQueryResult(const boost::shared_ptr<IAsset>& asset, long weight);
  virtual ~AssetQueryResult();

  boost::shared_ptr<IAsset> GetAsset() const override;
  long GetWeight() const override;

 private:
  boost::shared_ptr<IAsset> asset_;
  long weight_;  // 1 for an .emlx or PST item, the byte count of an mbox message
};

}  // namespace TobrinxMIMEEngineCommon
