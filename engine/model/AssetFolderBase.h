#pragma once

#include <string>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/model/IAssetFolderMutable.h"
#include "engine/model/IAssetStoreMutable.h"

namespace TobrinxMIMEEngineCommon {

// The common part of every folder: identity, children, and the import loop.
// Subclasses provide the item cursor (GetItemCount, GetNextAsset, Rewind),
// ReservedOperation and IsSupportedFile, and override ImportAsset to receive
// items. A folder that gets children must be owned by a boost::shared_ptr.
//
// Ownership: the store owns its root and each folder owns its children. A
// folder refers to its store and to its parent through weak pointers, so that
// dropping the root frees the whole tree.
class AssetFolderBase : public IAssetFolderMutable,
                        public boost::enable_shared_from_this<AssetFolderBase> {
 public:
  // An empty `name` takes the last component of `path`. The full name (the
  // parent's full name, or else the store's name, a backslash and the name)
  // is fixed here and never updated.
  AssetFolderBase(long count, const std::wstring& name, const std::string& path,
                  const boost::weak_ptr<IAssetStoreMutable>& store,
                  const boost::shared_ptr<IAssetFolder>& parent);
  virtual ~AssetFolderBase();
  AssetFolderBase(const AssetFolderBase&) = delete;
  AssetFolderBase& operator=(const AssetFolderBase&) = delete;

  int GetType() const override;
  long GetCount() const override;
  std::wstring GetName() const override;
  std::wstring GetFullName() const override;
  std::string GetPath() const override;
  boost::shared_ptr<IAssetFolder> GetParent() const override;
  boost::shared_ptr<IAssetStore> GetStore() const override;
  void ScanItems() override;
  void LoadSubFolders() override;
  std::vector<boost::shared_ptr<IAssetFolder>> GetSubFolders() const override;
  long GetSubFolderCount() const override;  // does not load the children
  boost::shared_ptr<IAssetFolder> GetSubFolder(const std::wstring& name) override;

  boost::shared_ptr<IAssetStoreMutable> GetStoreMutable() const override;
  // Returns empty; folders that can create sub-folders override it.
  boost::shared_ptr<IAssetFolderMutable> GetOrCreateSubFolder(const std::wstring& name,
                                                              int folderType) override;
  // Removes the first child of that name (ignoring case).
  bool RemoveSubFolder(const std::wstring& name) override;
  // The per-item import loop (see the .cpp). Exceptions from the source or
  // from ImportAsset pass out unhandled.
  ImportState ImportFrom(const boost::shared_ptr<IAssetFolder>& source,
                         const boost::shared_ptr<IProgressPresenter>& presenter,
                         const boost::shared_ptr<ILogger>& logger,
                         const boost::shared_ptr<ICancelable>& cancelable,
                         ImportState state) override;
  std::vector<boost::shared_ptr<IAssetFolderMutable>> GetSubFoldersMutable() const override;
  // Loads the children, then returns the first whose name matches ignoring case.
  boost::shared_ptr<IAssetFolderMutable> FindSubFolder(const std::wstring& name) override;
  // Returns 1 (not imported); destination folders override it.
  int ImportAsset(const boost::shared_ptr<IAsset>& item,
                  const boost::shared_ptr<IProgressPresenter>& presenter,
                  const boost::shared_ptr<ILogger>& logger,
                  const boost::shared_ptr<ICancelable>& cancelable) override;

  // Appends a child of the same store and makes this folder its parent; a
  // child of another store is ignored. REQUIRES: this folder is owned by a
  // shared pointer (else boost::bad_weak_ptr).
  void AddSubFolder(const boost::shared_ptr<AssetFolderBase>& child);

 protected:
  std::vector<boost::shared_ptr<IAssetFolderMutable>> children_;  // in the order added
  int type_;    // FolderType; Generic until a subclass sets another
  long count_;  // content count, -1 while unknown
  std::wstring name_;
  std::wstring fullName_;
  std::string path_;  // UTF-8
  boost::weak_ptr<IAssetStoreMutable> store_;
  boost::weak_ptr<IAssetFolder> parent_;  // expired for a root
  bool subFoldersLoaded_;
};

}  // namespace TobrinxMIMEEngineCommon
