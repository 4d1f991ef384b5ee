/*
 * Builds the folder tree below a directory, depth first. A directory "X.mbox" becomes a mailbox
 * whose children come from the directory "X" beside it; a directory without such a partner becomes
 * a folder of its own. A standard exception ends only the level it reaches, and the level above
 * goes on with its next entry.
 */
#include "engine/sources/PopulateMailboxExportFolders.h"

#include <exception>

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include "engine/sources/AppleMailArchiveAssetFolder.h"
#include "engine/sources/FolderWalkGuard.h"
#include "engine/sources/SourceNames.h"

namespace fs = boost::filesystem;

namespace TobrinxMIMEEngineCommon {

void PopulateMailboxExportFolders(const boost::weak_ptr<IAssetStoreMutable>& store, const std::string& directory,
                                  const boost::shared_ptr<AssetFolderBase>& parent,
                                  const boost::shared_ptr<IProgressPresenter>& presenter,
                                  const boost::shared_ptr<ICancelable>& cancel, FolderWalkGuard& guard) {
  try {
    if (presenter) presenter->SetCurrentLabel(fs::path(directory).wstring());
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
      // This leaves one level; the levels above test the same object at their next entry.
      if (cancel && cancel->IsCancelled()) return;
      const fs::path& path = entry.path();
      if (!fs::is_directory(path) || StartsWith(path.filename().string(), ".")) continue;
      if (HasExtension(path, ".mbox")) {
        if (!guard.Enter(path)) continue;
        // For "Work.mbox" this is "Work" in the same directory.
        const fs::path subMailboxes = path.parent_path() / path.stem();
        const boost::shared_ptr<AppleMailArchiveAssetFolder> mailbox = boost::make_shared<AppleMailArchiveAssetFolder>(
            subMailboxes.string(), path.stem().wstring(), store, parent);
        // Added before the scan, so an exception from ScanItems comes when the parent has already
        // been given the mailbox.
        parent->AddSubFolder(mailbox);
        mailbox->ScanItems();
        if (fs::exists(subMailboxes) && guard.Enter(subMailboxes))
          PopulateMailboxExportFolders(store, subMailboxes.string(), mailbox, presenter, cancel, guard);
        continue;
      }
      boost::system::error_code ec;
      // "Work" beside "Work.mbox" is left to the branch above, whichever the listing gives first,
      // so it does not become a second folder.
      if (fs::exists(fs::symlink_status(path.string() + ".mbox", ec))) continue;
      if (!guard.Enter(path)) continue;
      const boost::shared_ptr<AppleMailArchiveAssetFolder> folder =
          boost::make_shared<AppleMailArchiveAssetFolder>(path.string(), path.filename().wstring(), store, parent);
      parent->AddSubFolder(folder);
      PopulateMailboxExportFolders(store, path.string(), folder, presenter, cancel, guard);
    }
  } catch (const std::exception&) {
  }
}

}  // namespace TobrinxMIMEEngineCommon
