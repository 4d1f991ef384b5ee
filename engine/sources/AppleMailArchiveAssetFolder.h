#pragma once

#include <string>

#include "engine/sources/MBOXAssetFolder.h"

namespace TobrinxMIMEEngineCommon {

// A folder of exported mailboxes: its messages are in the package beside its
// path, "<path>.mbox/mbox", and its path itself names the directory that
// holds its sub-mailboxes (Inbox reads Inbox.mbox/mbox; Inbox/ holds Sub.mbox).
class AppleMailArchiveAssetFolder : public MBOXAssetFolder {
 public:
  AppleMailArchiveAssetFolder(const std::string& path, const std::wstring& name,
                              const boost::weak_ptr<IAssetStoreMutable>& store,
                              const boost::shared_ptr<IAssetFolder>& parent);

  // The lookup of MBOXAssetFolder::GetOrCreateSubFolder. Without such a
  // child: this folder's own directory (unless it is a root, whose directory
  // is the store's), the package "<path>/<name>.mbox" and its file "mbox"
  // are made where missing (an existing file keeps its messages), and a new
  // folder over "<path>/<name>" named `name` made safe, as a load of the
  // package would name it. Empty when any of them cannot be had.
  boost::shared_ptr<IAssetFolderMutable> GetOrCreateSubFolder(const std::wstring& name,
                                                              int folderType) override;
};

}  // namespace TobrinxMIMEEngineCommon
