#pragma once

#include <boost/shared_ptr.hpp>

#include "engine/model/IAsset.h"

namespace TobrinxMIMEEngineCommon {

// One item handed out by a folder's cursor, with its progress weight.
class IAssetQueryResult {
 public:
  virtual boost::shared_ptr<IAsset> GetAsset() const = 0;
  // 1 for an .emlx or PST item, the message's byte count for an mbox item.
  virtual long GetWeight() const = 0;

 protected:
  ~IAssetQueryResult() = default;
};

}  // namespace TobrinxMIMEEngineCommon
