/*
 * Turns the directories of an Apple Mail data folder into a tree of account, mailbox and container
 * folders. The account scan makes one folder per account directory and passes it to the recursive
 * scan of the older or newer layout. All levels share the context, whose guard must admit a
 * directory before it is walked and whose cancel object is polled at each entry. Cancelling only
 * stops the loops, so the caller has to ask the cancel object itself.
 */
#include "engine/sources/AppleMailFolderScan.h"

#include <exception>
#include <iostream>

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include "engine/sources/AppleAssetFolder.h"
#include "engine/sources/AppleMailAssetFolderV1.h"
#include "engine/sources/AppleMailAssetFolderV2.h"
#include "engine/sources/FolderWalkGuard.h"
#include "engine/sources/SourceNames.h"

namespace fs = boost::filesystem;

namespace TobrinxMIMEEngineCommon {
namespace {

const long kCountUnknown = -1;

bool Cancelled(const AppleMailScanContext& context) {
  return context.cancel && context.cancel->IsCancelled();
}

void Report(const AppleMailScanContext& context, const fs::path& dir) {
  if (context.presenter) context.presenter->SetCurrentLabel(dir.wstring());
}

// The second name is built with the directory's own extension in its own spelling: "Old.imapmbox"
// is refused as a mailbox when it holds both "Messages" and "Messages.imapmbox", and is then
// scanned as a plain directory.
bool IsOlderLayoutMailbox(const fs::path& dir) {
  const std::string extension = dir.extension().string();
  if (!NamesEqualIgnoringCase(extension, ".mbox") && !NamesEqualIgnoringCase(extension, ".imapmbox") &&
      !NamesEqualIgnoringCase(extension, ".rssmbox"))
    return false;
  // A mailbox directory that holds both of these is read as a plain one.
  return !(fs::is_directory(dir / "Messages") && fs::is_directory(dir / ("Messages" + extension)));
}

}  // namespace

void PopulateAppleMailAccounts(const fs::path& accountsDir, const boost::shared_ptr<AssetFolderBase>& root,
                               bool newerLayout, const AppleMailScanContext& context) {
  for (const fs::directory_entry& entry : fs::directory_iterator(accountsDir)) {
    if (Cancelled(context)) return;
    const fs::path& path = entry.path();
    const std::string name = path.filename().string();
    if (!fs::is_directory(path) || NamesEqualIgnoringCase(name, "MailData") || StartsWith(name, ".")) continue;
    if (!context.guard.Enter(path)) continue;
    const boost::shared_ptr<AppleAssetFolder> account =
        boost::make_shared<AppleAssetFolder>(kCountUnknown, path.filename().wstring(), path.string(), context.store, root);
    // The account directory is not a mailbox itself, hence false: plain directories directly
    // inside it may become containers.
    if (newerLayout)
      PopulateAppleMailV2Folders(path, account, false, context);
    else
      PopulateAppleMailV1Folders(path, account, context);
    // Attached only after its scan, because the counts tested here are filled by it.
    if (account->GetSubFolderCount() > 0 || account->GetCount() > 0) root->AddSubFolder(account);
  }
}

void PopulateAppleMailV1Folders(const fs::path& dir, const boost::shared_ptr<AssetFolderBase>& parent,
                                const AppleMailScanContext& context) {
  // Each level of the recursion has its own try block. An error in a nested directory ends the
  // listing of that directory only, and the caller goes on with its next entry.
  try {
    Report(context, dir);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      if (Cancelled(context)) return;
      const fs::path& path = entry.path();
      if (!fs::is_directory(path) || !context.guard.Enter(path)) continue;
      if (IsOlderLayoutMailbox(path)) {
        const boost::shared_ptr<AppleMailAssetFolderV1> mailbox = boost::make_shared<AppleMailAssetFolderV1>(
            path.stem().wstring(), path.string(), context.store, parent);
        // Attached before its messages are scanned, so the mailbox stays in the tree when
        // ScanItems or the nested scan fails.
        parent->AddSubFolder(mailbox);
        mailbox->ScanItems();
        PopulateAppleMailV1Folders(path, mailbox, context);
        continue;
      }
      boost::system::error_code ec;
      // The entry's own status is read without following it, so a link named "mbox" counts too,
      // even a dangling one. Directories already taken as mailboxes do not get this far.
      if (fs::exists(fs::symlink_status(path / "mbox", ec))) continue;
      const boost::shared_ptr<AppleAssetFolder> container =
          boost::make_shared<AppleAssetFolder>(kCountUnknown, std::wstring(), path.string(), context.store, parent);
      PopulateAppleMailV1Folders(path, container, context);
      // Decided after the recursion: a nested container was itself attached only if it held
      // something, so empty chains of plain directories vanish from the bottom up.
      if (container->GetSubFolderCount() > 0) parent->AddSubFolder(container);
    }
  } catch (const std::exception&) {
  }
}

void PopulateAppleMailV2Folders(const fs::path& dir, const boost::shared_ptr<AssetFolderBase>& parent,
                                bool insideMailbox, const AppleMailScanContext& context) {
  try {
    Report(context, dir);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      if (Cancelled(context)) return;
      const fs::path& path = entry.path();
      if (!fs::is_directory(path) || StartsWith(path.filename().string(), ".")) continue;
      Report(context, path);
      if (HasExtension(path, ".mbox")) {
        if (!context.guard.Enter(path)) continue;
        const boost::shared_ptr<AppleMailAssetFolderV2> mailbox = boost::make_shared<AppleMailAssetFolderV2>(
            path.stem().wstring(), path.string(), context.store, parent);
        parent->AddSubFolder(mailbox);
        mailbox->ScanItems();
        // With true, only ".mbox" directories directly inside this one are picked up as nested
        // mailboxes.
        PopulateAppleMailV2Folders(path, mailbox, true, context);
        continue;
      }
      // insideMailbox is tested first, so the UUID-named directory of a mailbox neither becomes a
      // container nor is entered in this guard; ScanItems walks it with a guard of its own.
      if (insideMailbox || !context.guard.Enter(path)) continue;
      const boost::shared_ptr<AppleAssetFolder> container =
          boost::make_shared<AppleAssetFolder>(kCountUnknown, std::wstring(), path.string(), context.store, parent);
      parent->AddSubFolder(container);
      PopulateAppleMailV2Folders(path, container, false, context);
    }
  } catch (const std::exception&) {
    std::cout << "An exception occurred while populating Apple Mail DB Store." << std::flush;
  }
}

}  // namespace TobrinxMIMEEngineCommon
