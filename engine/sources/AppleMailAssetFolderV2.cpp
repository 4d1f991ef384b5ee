/*
 * Gathers the message directories of one mailbox in the newer Apple Mail layout. ScanItems starts
 * the scan and picks the first UUID-shaped entry. FindMessageDirectories then walks down from
 * there, adding paths to messageDirectories_, and the counting step runs last, once that list is
 * filled. One guard goes through the whole recursion and decides which directories may be entered.
 */
#include "engine/sources/AppleMailAssetFolderV2.h"

#include "engine/sources/FolderWalkGuard.h"
#include "engine/sources/SourceNames.h"

namespace fs = boost::filesystem;

namespace TobrinxMIMEEngineCommon {

AppleMailAssetFolderV2::AppleMailAssetFolderV2(const std::wstring& name, const std::string& path,
                                               const boost::weak_ptr<IAssetStoreMutable>& store,
                                               const boost::shared_ptr<IAssetFolder>& parent)
    : AppleMailAssetFolderV1(name, path, store, parent) {}

void AppleMailAssetFolderV2::ScanItems() {
  StartScan();
  for (const fs::directory_entry& entry : fs::directory_iterator(GetPath())) {
    if (!IsUuidShapedName(entry.path().filename().string())) continue;
    FolderWalkGuard guard(GetPath());
    if (guard.Enter(entry.path())) FindMessageDirectories(entry.path(), guard);
    break;
  }
  CountMessageFiles();
}

void AppleMailAssetFolderV2::FindMessageDirectories(const fs::path& path, FolderWalkGuard& guard) {
  if (!fs::is_directory(path)) return;
  const std::string name = path.filename().string();
  // Tested before the descent, so a "Messages" directory somewhere below "Attachments" is not
  // collected.
  if (NamesEqualIgnoringCase(name, "Attachments")) return;
  if (NamesEqualIgnoringCase(name, "Messages")) {
    messageDirectories_.push_back(path.string());
    return;
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
    if (fs::is_directory(entry.path()) && guard.Enter(entry.path())) FindMessageDirectories(entry.path(), guard);
  }
}

}  // namespace TobrinxMIMEEngineCommon
