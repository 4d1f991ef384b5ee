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
};

}  // namespace TobrinxMIMEEngineCommon
