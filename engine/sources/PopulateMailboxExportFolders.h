#pragma once

// A folder of mailboxes exported from Apple Mail:
//
//   <folder>/
//     Inbox.mbox/mbox        the messages of the mailbox Inbox
//     Inbox/                 Inbox's sub-mailboxes
//       Sub.mbox/mbox
//     <plain directory>/...  a folder without messages of its own

#include <string>

#include "engine/model/AssetFolderBase.h"
#include "engine/model/ICancelable.h"
#include "engine/model/IProgressPresenter.h"

namespace TobrinxMIMEEngineCommon {

class FolderWalkGuard;

// Every ".mbox" package in `directory` becomes a folder under `parent`, with
// the packages in the directory of the same name beside it as its
// sub-folders; every other directory (not beginning with ".") becomes a folder
// too, whether or not anything is found below it. Any error ends the scan
// quietly, keeping what was built.
void PopulateMailboxExportFolders(const boost::weak_ptr<IAssetStoreMutable>& store, const std::string& directory,
                                  const boost::shared_ptr<AssetFolderBase>& parent,
                                  const boost::shared_ptr<IProgressPresenter>& presenter,
                                  const boost::shared_ptr<ICancelable>& cancel, FolderWalkGuard& guard);

}  // namespace TobrinxMIMEEngineCommon
