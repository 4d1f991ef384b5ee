/*
 * Supplies the item side of a folder that has no messages to read: scanning and rewinding do
 * nothing, and asking for the next asset ends at once.
 */
#include "engine/sources/AppleAssetFolder.h"

#include <stdexcept>

#include "engine/sources/SourceNames.h"

namespace TobrinxMIMEEngineCommon {

AppleAssetFolder::AppleAssetFolder(long count, const std::wstring& name, const std::string& path,
                                   const boost::weak_ptr<IAssetStoreMutable>& store,
                                   const boost::shared_ptr<IAssetFolder>& parent)
    : AssetFolderBase(count, name, path, store, parent) {}

void AppleAssetFolder::ScanItems() {}

long AppleAssetFolder::GetItemCount() const { return GetCount(); }

// The empty pointer is the end-of-items answer, so a loop over the assets stops on its first call.
boost::shared_ptr<IAssetQueryResult> AppleAssetFolder::GetNextAsset() {
  return boost::shared_ptr<IAssetQueryResult>();
}

void AppleAssetFolder::Rewind() {}

void AppleAssetFolder::ReservedOperation() { throw std::runtime_error("Not implemented."); }

// Tests the name alone; the file need not exist.
bool AppleAssetFolder::IsSupportedFile(const std::string& path) {
  return HasExtension(boost::filesystem::path(path), ".emlx");
}

}  // namespace TobrinxMIMEEngineCommon
