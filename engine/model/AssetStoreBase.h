#pragma once

#include <string>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include "engine/model/IAssetFolderMutable.h"
#include "engine/model/IAssetStoreMutable.h"

namespace TobrinxMIMEEngineCommon {

// The common part of every store: its identity and its root folder.
// Subclasses provide Load and SupportsFolderType. A store must be owned by a
// boost::shared_ptr: its folders refer back to it through weak pointers.
class AssetStoreBase : public IAssetStoreMutable,
                       public boost::enable_shared_from_this<AssetStoreBase> {
 public:
  // `type` is a StoreType value. The store starts without a root, not loaded.
  AssetStoreBase(const std::string& path, const std::wstring& name, int type);
  virtual ~AssetStoreBase();
  AssetStoreBase(const AssetStoreBase&) = delete;
  AssetStoreBase& operator=(const AssetStoreBase&) = delete;

  std::wstring GetName() const override;
  std::string GetPath() const override;
  int GetType() const override;
  bool IsLoaded() const override;
  // Drops the root folder, and with it the tree; the arguments are not used.
  void Close(const boost::shared_ptr<IProgressPresenter>& presenter,
             const boost::shared_ptr<ILogger>& logger) override;
  boost::shared_ptr<IAssetFolder> GetRootFolder() const override;
  boost::shared_ptr<IAssetFolder> GetDefaultFolder(int folderType) override;

  boost::shared_ptr<IAssetFolderMutable> GetRootFolderMutable() const override;
  // Throws std::runtime_error "Not implemented."; stores with default folders override it.
  boost::shared_ptr<IAssetFolderMutable> GetDefaultFolderMutable(int folderType,
                                                                 bool create) override;
  // Recreates, below this store's root, the chain of folders that leads from
  // the source's store root down to the source (by name and type). A source
  // that is its store's root maps to this store's root.
  boost::shared_ptr<IAssetFolderMutable> MirrorFolderPath(
      const boost::shared_ptr<IAssetFolder>& source) override;

 protected:
  boost::shared_ptr<IAssetFolderMutable> root_;  // empty until a successful Load
  std::string path_;   // a folder for the sources, the PST file for the output
  std::wstring name_;  // display name
  int type_;           // StoreType
  bool loaded_;
};

}  // namespace TobrinxMIMEEngineCommon
