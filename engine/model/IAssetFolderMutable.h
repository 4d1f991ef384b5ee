#pragma once

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "engine/model/IAssetFolder.h"
#include "engine/model/ImportState.h"

namespace TobrinxMIMEEngineCommon {

class IAsset;
class IAssetStoreMutable;
class ICancelable;
class ILogger;
class IProgressPresenter;

// A folder that can receive items and sub-folders.
class IAssetFolderMutable : public IAssetFolder {
 public:
  virtual boost::shared_ptr<IAssetStoreMutable> GetStoreMutable() const = 0;
  // The sub-folder of that name (found ignoring case, or created) when its
  // type fits `folderType`; empty when no such folder can be had.
  virtual boost::shared_ptr<IAssetFolderMutable> GetOrCreateSubFolder(const std::wstring& name,
                                                                      int folderType) = 0;
  virtual bool RemoveSubFolder(const std::wstring& name) = 0;
  // Imports the source's items from its cursor's place. REQUIRES: the source
  // was rewound before a fresh import (state.status != 3).
  virtual ImportState ImportFrom(const boost::shared_ptr<IAssetFolder>& source,
                                 const boost::shared_ptr<IProgressPresenter>& presenter,
                                 const boost::shared_ptr<ILogger>& logger,
                                 const boost::shared_ptr<ICancelable>& cancelable,
                                 ImportState state) = 0;
  virtual std::vector<boost::shared_ptr<IAssetFolderMutable>> GetSubFoldersMutable() const = 0;
  virtual boost::shared_ptr<IAssetFolderMutable> FindSubFolder(const std::wstring& name) = 0;
  // Returns an ImportAssetResult value.
  virtual int ImportAsset(const boost::shared_ptr<IAsset>& item,
                          const boost::shared_ptr<IProgressPresenter>& presenter,
                          const boost::shared_ptr<ILogger>& logger,
                          const boost::shared_ptr<ICancelable>& cancelable) = 0;
  // No caller; every concrete folder throws "Not implemented.".
  virtual void ReservedOperation() = 0;
  // Whether a file belongs to this kind of folder, by its extension.
  virtual bool IsSupportedFile(const std::string& path) = 0;
};

}  // namespace TobrinxMIMEEngineCommon
