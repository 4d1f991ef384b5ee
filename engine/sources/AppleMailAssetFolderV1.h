#pragma once

#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "engine/model/ItemReadAhead.h"
#include "engine/sources/AppleAssetFolder.h"
#include "engine/sources/MessageFileCursor.h"

namespace TobrinxMIMEEngineCommon {

// A mailbox of the older Apple Mail layout: a directory "<name>.mbox" (or
// .imapmbox, .rssmbox) whose "Messages" directory holds one .emlx file per
// message. The folder is also the cursor over those files.
class AppleMailAssetFolderV1 : public AppleAssetFolder {
 public:
  AppleMailAssetFolderV1(const std::wstring& name, const std::string& path,
                         const boost::weak_ptr<IAssetStoreMutable>& store,
                         const boost::shared_ptr<IAssetFolder>& parent);

  // Finds the message directories and counts their .emlx files, afresh on
  // every call. A "Messages" link out of the mailbox is not followed.
  void ScanItems() override;
  // The next .emlx file of the message directories, read into an item of
  // weight 1; empty when none is left. A file counted by the scan that is
  // gone, or whose directory can no longer be listed, is an item without
  // content that names it (MessageFileCursor). The files after it are read
  // ahead on the preparation workers.
  boost::shared_ptr<IAssetQueryResult> GetNextAsset() override;
  // Back to before the first message directory.
  void Rewind() override;
  void ReadAhead() override;

 protected:
  // Forgets the message directories and the count, and rewinds the cursor.
  void StartScan();
  // Counts the message files of the message directories into the content
  // count and the cursor.
  void CountMessageFiles();

  std::vector<std::string> messageDirectories_;  // in the order they are read

 private:
  // A message file: ".emlx" (IsSupportedFile) and not hidden, which also
  // passes over the AppleDouble companions ("._1234.emlx").
  bool IsMessageFile(const boost::filesystem::path& file);
  // The cursor's own step: the next message file, to be read by a worker.
  ItemReadAhead::Pending NextMessageFile();

  MessageFileCursor cursor_;
  ItemReadAhead readAhead_;
};

}  // namespace TobrinxMIMEEngineCommon
