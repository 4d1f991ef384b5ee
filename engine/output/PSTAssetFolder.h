#pragma once

#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/model/AssetFolderBase.h"
#include "pst/messaging/folder.h"

namespace TobrinxMIMEEngineCommon {

class PSTAssetStore;

// One folder of a PST file as an engine folder. On the output side it finds
// or creates sub-folders by name, creates one PST message per imported item
// and lets the item fill it, and commits the file when enough changes wait
// and after every folder. Must be owned by a boost::shared_ptr.
//
// Name, count and type come from the PST folder: PR_DISPLAY_NAME_W,
// PR_CONTENT_COUNT (re-read after every ImportFrom) and the FolderType of
// PR_CONTAINER_CLASS_W.
class PSTAssetFolder : public AssetFolderBase {
 public:
  // `store` is the PSTAssetStore of the file; `parent` empty for the root.
  PSTAssetFolder(const boost::shared_ptr<pstlib::folder>& folder,
                 const boost::weak_ptr<IAssetStoreMutable>& store,
                 const boost::shared_ptr<IAssetFolder>& parent);
  ~PSTAssetFolder() override;

  // One child per normal sub-folder, in hierarchy-table order; once.
  void LoadSubFolders() override;
  long GetItemCount() const override;  // the count as last read
  // Reading a PST's messages (no caller in the conversion).
  boost::shared_ptr<IAssetQueryResult> GetNextAsset() override;
  void Rewind() override;

  // The child of that name (ignoring case) when its type fits: equal, or
  // either side Generic, or `folderType` 8. Without one, the PST folder of
  // exactly that name, or a new one ("-- NO NAME --" for an empty name) of
  // the class for `folderType`. Empty when an existing child does not fit.
  boost::shared_ptr<IAssetFolderMutable> GetOrCreateSubFolder(const std::wstring& name,
                                                              int folderType) override;
  // The import loop, then this folder's tables and node saved and the file
  // committed ("Writing data to disk."). An exception from the loop leaves at
  // once, before any save.
  ImportState ImportFrom(const boost::shared_ptr<IAssetFolder>& source,
                         const boost::shared_ptr<IProgressPresenter>& presenter,
                         const boost::shared_ptr<ILogger>& logger,
                         const boost::shared_ptr<ICancelable>& cancelable,
                         ImportState state) override;
  // A new message of the folder's class filled by the item (mail, calendar
  // and contacts folders only); 1 when nothing was converted, 3 when it was
  // and the file on disk has reached the store's size limit, else 0. The
  // message stays, saved, even when the item fails to fill it or throws.
  // The folder's tables and counters wait in memory, and each commit of the
  // store saves them first (more than 10000 blocks waiting, the end of the
  // folder in ImportFrom, which ends the wait, or the store closed).
  int ImportAsset(const boost::shared_ptr<IAsset>& item,
                  const boost::shared_ptr<IProgressPresenter>& presenter,
                  const boost::shared_ptr<ILogger>& logger,
                  const boost::shared_ptr<ICancelable>& cancelable) override;

  // Throw std::runtime_error "Not implemented.".
  void ReservedOperation() override;
  bool IsSupportedFile(const std::string& path) override;

  const boost::shared_ptr<pstlib::folder>& GetPSTFolder() const { return folder_; }

 private:
  boost::shared_ptr<PSTAssetStore> GetPSTStore() const;
  // The PST sub-folder of exactly this display name, from the child cache or
  // the hierarchy table; empty when there is none or the search fails.
  boost::shared_ptr<pstlib::folder> FindPSTSubFolder(const std::wstring& name);
  boost::shared_ptr<pstlib::folder> CreatePSTSubFolder(const std::wstring& name, int folderType);
  // The child presenting that PST folder, or a new one appended.
  boost::shared_ptr<IAssetFolderMutable> ChildFor(const boost::shared_ptr<pstlib::folder>& folder);
  // Saves the folder first when the store does not.
  void Commit(const boost::shared_ptr<IProgressPresenter>& presenter);
  void ReadCount();

  boost::shared_ptr<pstlib::folder> folder_;
  // The next message to read; made on first use, so that writing never opens it.
  boost::shared_ptr<pstlib::message_iterator> messageCursor_;
};

}  // namespace TobrinxMIMEEngineCommon
