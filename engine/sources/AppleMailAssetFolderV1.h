#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "engine/model/ItemReadAhead.h"
#include "engine/sources/AppleAssetFolder.h"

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
  // weight 1; empty when none is left. A message directory that cannot be
  // listed raises boost::filesystem::filesystem_error. The files after it
  // are read ahead on the preparation workers.
  boost::shared_ptr<IAssetQueryResult> GetNextAsset() override;
  // Back to before the first message directory.
  void Rewind() override;

 protected:
  // Forgets the message directories and the count, and rewinds the cursor.
  void StartScan();
  // Adds the .emlx files of the message directories to the content count.
  void CountMessageFiles();

  std::vector<std::string> messageDirectories_;  // in the order they are read
  std::size_t nextDirectory_ = 0;                 // index of the next one to open
  boost::filesystem::directory_iterator listing_; // of the directory being read
  bool listingOpen_ = false;

 private:
  // The cursor's own step: the next .emlx file, to be read by a worker.
  ItemReadAhead::Pending NextMessageFile();

  ItemReadAhead readAhead_;
};

}  // namespace TobrinxMIMEEngineCommon
