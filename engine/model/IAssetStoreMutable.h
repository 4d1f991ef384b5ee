#pragma once

#include <boost/shared_ptr.hpp>

#include "engine/model/IAssetStore.h"

namespace TobrinxMIMEEngineCommon {

class IAssetFolderMutable;

// A store whose folders can be created and filled.
class IAssetStoreMutable : public IAssetStore {
 public:
  virtual boost::shared_ptr<IAssetFolderMutable> GetRootFolderMutable() const = 0;
  virtual boost::shared_ptr<IAssetFolderMutable> GetDefaultFolderMutable(int folderType,
                                                                         bool create) = 0;
  // The folder of this store at the source folder's place in its own store
  // (below its root), created as needed; empty when it cannot be had.
  virtual boost::shared_ptr<IAssetFolderMutable> MirrorFolderPath(
      const boost::shared_ptr<IAssetFolder>& source) = 0;

 protected:
  ~IAssetStoreMutable() = default;
};

}  // namespace TobrinxMIMEEngineCommon
