/*
 * Holds a store's identity and root folder, and maps a folder of another store to its counterpart
 * here. The base never sets loaded_ to true nor fills root_; that is left to the subclass's Load,
 * and Close undoes both. The mutable getters do the work behind the read-only ones.
 */
#include "engine/model/AssetStoreBase.h"

#include <stdexcept>
#include <vector>

namespace TobrinxMIMEEngineCommon {

AssetStoreBase::AssetStoreBase(const std::string& path, const std::wstring& name, int type)
    : path_(path), name_(name), type_(type), loaded_(false) {}

AssetStoreBase::~AssetStoreBase() = default;

std::wstring AssetStoreBase::GetName() const { return name_; }

std::string AssetStoreBase::GetPath() const { return path_; }

int AssetStoreBase::GetType() const { return type_; }

bool AssetStoreBase::IsLoaded() const { return loaded_; }

void AssetStoreBase::Close(const boost::shared_ptr<IProgressPresenter>&,
                           const boost::shared_ptr<ILogger>&) {
  root_.reset();
  loaded_ = false;
}

boost::shared_ptr<IAssetFolder> AssetStoreBase::GetRootFolder() const { return root_; }

boost::shared_ptr<IAssetFolder> AssetStoreBase::GetDefaultFolder(int folderType) {
  return GetDefaultFolderMutable(folderType, false);
}

boost::shared_ptr<IAssetFolderMutable> AssetStoreBase::GetRootFolderMutable() const {
  return root_;
}

boost::shared_ptr<IAssetFolderMutable> AssetStoreBase::GetDefaultFolderMutable(int, bool) {
  throw std::runtime_error("Not implemented.");
}

boost::shared_ptr<IAssetFolderMutable> AssetStoreBase::MirrorFolderPath(
    const boost::shared_ptr<IAssetFolder>& source) {
  boost::shared_ptr<IAssetFolderMutable> dest = GetRootFolderMutable();
  if (!dest || !source) return {};

  const boost::shared_ptr<IAssetStore> sourceStore = source->GetStore();
  const boost::shared_ptr<IAssetFolder> sourceRoot =
      sourceStore ? sourceStore->GetRootFolder() : boost::shared_ptr<IAssetFolder>();

  // From the source up to, not including, its store's root.
  std::vector<boost::shared_ptr<IAssetFolder>> chain;
  // If the source's store is gone or has no root, the climb ends at the folder without a parent,
  // which is then mirrored too.
  for (boost::shared_ptr<IAssetFolder> folder = source; folder && folder != sourceRoot;
       folder = folder->GetParent())
    chain.push_back(folder);

  // Walks the chain from the top down, so each folder is created inside the one just made: Inbox,
  // then Inbox\Work. An empty chain returns this store's root.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    dest = dest->GetOrCreateSubFolder((*it)->GetName(), (*it)->GetType());
    // Folders made before the failing level stay in place.
    if (!dest) return {};
  }
  return dest;
}

}  // namespace TobrinxMIMEEngineCommon
