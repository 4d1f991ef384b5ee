#pragma once

// An Apple Mail data folder (~/Library/Mail) as these scans read it:
//
//   older layout                          newer layout
//   <data folder>/                        <data folder>/
//     <account>/                            V2/            (or the highest V<n>)
//       <mailbox>.mbox/                       <account>/
//         Messages/<id>.emlx                    <mailbox>.mbox/
//         Messages/<id>.<n>...emlxpart            <UUID>/Data/<digits>/.../Messages/<id>.emlx
//         <nested mailbox>.mbox/...               <UUID>/Data/.../Attachments/  (passed over)
//       <plain directory>/...                     <nested mailbox>.mbox/...
//     MailData/                (not an account)
//
// A mailbox directory of the older layout ends in .mbox, .imapmbox or
// .rssmbox; the newer layout's end in .mbox. <UUID> is any name of 36
// characters with "-" at indexes 8 and 13.

#include <boost/filesystem/path.hpp>

#include "engine/model/AssetFolderBase.h"
#include "engine/model/ICancelable.h"
#include "engine/model/IProgressPresenter.h"

namespace TobrinxMIMEEngineCommon {

class FolderWalkGuard;

// What a folder scan of an Apple Mail data folder needs besides the
// directory and the parent folder: the store the new folders belong to, the
// progress and cancel objects (either may be empty) and the walk's guard.
struct AppleMailScanContext {
  boost::weak_ptr<IAssetStoreMutable> store;
  boost::shared_ptr<IProgressPresenter> presenter;
  boost::shared_ptr<ICancelable> cancel;
  FolderWalkGuard& guard;
};

// The account directories of a data folder (`accountsDir`: the data folder
// itself in the older layout, its "V2" folder in the newer one) become
// account folders under `root`, each kept only when a mailbox was found in it.
// "MailData" and names beginning with "." are passed over. A listing error of
// `accountsDir` is raised.
void PopulateAppleMailAccounts(const boost::filesystem::path& accountsDir,
                               const boost::shared_ptr<AssetFolderBase>& root, bool newerLayout,
                               const AppleMailScanContext& context);

// Older layout: every directory with a mailbox extension (.mbox, .imapmbox,
// .rssmbox) below `dir` becomes a mailbox folder under `parent`, nested
// mailboxes under theirs; plain directories become containers only when
// they hold a mailbox somewhere below; a directory holding an "mbox" entry
// is passed over. Any error ends the scan quietly, keeping what was built.
void PopulateAppleMailV1Folders(const boost::filesystem::path& dir,
                                const boost::shared_ptr<AssetFolderBase>& parent,
                                const AppleMailScanContext& context);

// Newer layout: ".mbox" directories become mailbox folders, with the
// mailboxes directly inside them as sub-folders; other directories outside
// mailboxes become containers, whether or not they hold anything. An error
// ends the scan, keeping what was built, and prints a line to standard output.
void PopulateAppleMailV2Folders(const boost::filesystem::path& dir,
                                const boost::shared_ptr<AssetFolderBase>& parent,
                                bool insideMailbox, const AppleMailScanContext& context);

}  // namespace TobrinxMIMEEngineCommon
