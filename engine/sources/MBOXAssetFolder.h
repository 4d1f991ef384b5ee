#pragma once

#include <string>

#include "engine/model/AssetFolderBase.h"
#include "engine/model/ItemReadAhead.h"
#include "engine/sources/MboxAppendFile.h"
#include "engine/sources/MboxMessageReader.h"

namespace TobrinxMIMEEngineCommon {

// A mail folder over one mbox file, which it reads message by message. Its
// progress total is the file's size in bytes and each message weighs its
// byte count. As a destination it appends the items it imports to that file
// and makes its sub-folders as directories below its own.
class MBOXAssetFolder : public AssetFolderBase {
 public:
  // The mbox file is `directory` joined with the folder's name and ".mbox";
  // an empty name is the directory's own.
  MBOXAssetFolder(const std::string& directory, const std::wstring& name,
                  const boost::weak_ptr<IAssetStoreMutable>& store,
                  const boost::shared_ptr<IAssetFolder>& parent);

  // Notes whether the mbox file is there (a package's), so that reading can
  // tell a file that vanished since from a folder that never had one.
  void ScanItems() override;
  // Size of the mbox file in bytes, 0 when it is missing.
  long GetItemCount() const override;
  // The next message; empty at the end of the file, or at once when there is
  // no mbox file and the scan found none. A message too large to keep gives
  // an item without content, and so does a file that cannot be read (a
  // folder in its place, gone since the scan, a read error), naming it. The
  // messages after it are parsed ahead on the preparation workers.
  boost::shared_ptr<IAssetQueryResult> GetNextAsset() override;
  // Closes the file, so that the next read starts at its beginning.
  void Rewind() override;
  void ReadAhead() override;
  // Throws std::runtime_error "Not implemented.".
  void ReservedOperation() override;
  // True for a ".mbox" file, ignoring case.
  bool IsSupportedFile(const std::string& path) override;

  const std::string& GetMboxFilePath() const { return mboxFile_; }

  // Writing (MBOXAssetFolderImport.cpp).
  //
  // The child of that name (made a safe file name; see
  // MboxDestinationEntries.h) when one exists and its type fits: it is
  // Generic, or `folderType` is Generic or 8, or the types agree; empty when
  // one exists that does not fit. Otherwise a new folder over the directory
  // `<path>/<name>`, whose mbox file is `<path>/<name>/<name>.mbox`. Empty
  // when the name cannot name an entry or the directory cannot be had.
  boost::shared_ptr<IAssetFolderMutable> GetOrCreateSubFolder(const std::wstring& name,
                                                              int folderType) override;
  // Opens the mbox file for appending, runs the import loop with a fresh
  // state and closes the file. When the file cannot be opened, logs
  // "\r\nError while opening file: " and its path (brief report and log) and
  // answers code 2 with nothing imported; when it cannot be flushed and
  // closed, answers code 2 as well, since the items may not be on disk.
  ImportState ImportFrom(const boost::shared_ptr<IAssetFolder>& source,
                         const boost::shared_ptr<IProgressPresenter>& presenter,
                         const boost::shared_ptr<ILogger>& logger,
                         const boost::shared_ptr<ICancelable>& cancelable,
                         ImportState state) override;
  // Appends the item's mbox form to the open file: 0 when it was written
  // whole, 1 (with the file unchanged) for a missing item, one without
  // content or mbox form, a file not open, or a failed write.
  int ImportAsset(const boost::shared_ptr<IAsset>& item,
                  const boost::shared_ptr<IProgressPresenter>& presenter,
                  const boost::shared_ptr<ILogger>& logger,
                  const boost::shared_ptr<ICancelable>& cancelable) override;

 protected:
  // For subclasses that keep their mbox file elsewhere.
  MBOXAssetFolder(const std::string& directory, const std::wstring& name,
                  const boost::weak_ptr<IAssetStoreMutable>& store,
                  const boost::shared_ptr<IAssetFolder>& parent, const std::string& mboxFile);

  // The lookup of GetOrCreateSubFolder. True when it decides the answer: no
  // entry can carry the name, or a child of that name exists (`answer` is
  // that child when its type fits, else empty). Otherwise false, with
  // `entryName` the name to make the new sub-folder under.
  bool LookUpSubFolder(const std::wstring& name, int folderType, std::wstring& entryName,
                       boost::shared_ptr<IAssetFolderMutable>& answer);

 private:
  // The cursor's own step: the next message cut from the file, to be parsed
  // by a worker.
  ItemReadAhead::Pending NextMessage();

  std::string mboxFile_;
  MboxMessageReader reader_;
  bool scannedFile_ = false;   // the scan found something at mboxFile_
  MboxAppendFile appendFile_;  // open during ImportFrom only
  ItemReadAhead readAhead_;
};

}  // namespace TobrinxMIMEEngineCommon
