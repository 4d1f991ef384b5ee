#pragma once

#include <string>

#include "engine/model/AssetFolderBase.h"
#include "engine/sources/MboxMessageReader.h"

namespace TobrinxMIMEEngineCommon {

// A mail folder over one mbox file, which it reads message by message. Its
// progress total is the file's size in bytes and each message weighs its
// byte count.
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
  // folder in its place, gone since the scan, a read error), naming it.
  boost::shared_ptr<IAssetQueryResult> GetNextAsset() override;
  // Closes the file, so that the next read starts at its beginning.
  void Rewind() override;
  // Throws std::runtime_error "Not implemented.".
  void ReservedOperation() override;
  // True for a ".mbox" file, ignoring case.
  bool IsSupportedFile(const std::string& path) override;

  const std::string& GetMboxFilePath() const { return mboxFile_; }

 protected:
  // For subclasses that keep their mbox file elsewhere.
  MBOXAssetFolder(const std::string& directory, const std::wstring& name,
                  const boost::weak_ptr<IAssetStoreMutable>& store,
                  const boost::shared_ptr<IAssetFolder>& parent, const std::string& mboxFile);

 private:
  std::string mboxFile_;
  MboxMessageReader reader_;
  bool scannedFile_ = false;  // the scan found something at mboxFile_
};

}  // namespace TobrinxMIMEEngineCommon
