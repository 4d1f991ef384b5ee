#pragma once

#include <string>

#include "engine/sources/AppleMailAssetFolderV1.h"

namespace TobrinxMIMEEngineCommon {

class FolderWalkGuard;

// A mailbox of the newer Apple Mail layout: a directory "<name>.mbox" whose
// first UUID-named directory holds, somewhere below it, the "Messages"
// directories of its .emlx files (those under "Attachments" excepted).
// Reads its items as the older layout does.
class AppleMailAssetFolderV2 : public AppleMailAssetFolderV1 {
 public:
  AppleMailAssetFolderV2(const std::wstring& name, const std::string& path,
                         const boost::weak_ptr<IAssetStoreMutable>& store,
                         const boost::shared_ptr<IAssetFolder>& parent);

  // As the older layout's, but the message directories are found below the
  // first UUID-named directory; links out of the mailbox are not followed.
  void ScanItems() override;

 private:
  void FindMessageDirectories(const boost::filesystem::path& path, FolderWalkGuard& guard);
};

}  // namespace TobrinxMIMEEngineCommon
