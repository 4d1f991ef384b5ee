#pragma once

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "engine/model/IAssetQueryResult.h"

namespace TobrinxMIMEEngineCommon {

class IAssetStore;

// A folder of a store, and at the same time the cursor over its items:
// Rewind, then GetNextAsset until it returns empty.
class IAssetFolder {
 public:
  virtual int GetType() const = 0;    // a FolderType value
  virtual long GetCount() const = 0;  // content count, -1 while unknown
  virtual std::wstring GetName() const = 0;
  virtual std::wstring GetFullName() const = 0;
  virtual std::string GetPath() const = 0;                        // UTF-8
  virtual boost::shared_ptr<IAssetFolder> GetParent() const = 0;  // empty at a root
  virtual boost::shared_ptr<IAssetStore> GetStore() const = 0;    // empty once the store is gone
  virtual void ScanItems() = 0;       // finds and counts a source folder's items
  virtual void LoadSubFolders() = 0;  // builds the children, once
  // Total progress weight of the folder: items, or bytes for an mbox folder.
  virtual long GetItemCount() const = 0;
  virtual boost::shared_ptr<IAssetQueryResult> GetNextAsset() = 0;  // empty when no item is left
  virtual void Rewind() = 0;
  // After a Rewind: starts reading the first items in the background, so
  // that they are ready when GetNextAsset asks for them (the same items).
  // Only a hint; a folder without a read-ahead does nothing.
  virtual void ReadAhead() {}
  virtual std::vector<boost::shared_ptr<IAssetFolder>> GetSubFolders() const = 0;
  virtual long GetSubFolderCount() const = 0;
  virtual boost::shared_ptr<IAssetFolder> GetSubFolder(const std::wstring& name) = 0;
  virtual ~IAssetFolder() = default;
};

}  // namespace TobrinxMIMEEngineCommon
