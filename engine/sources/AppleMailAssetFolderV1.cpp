/*
 * Lists a mailbox's message files and hands them out one by one. A scan collects the message
 * directories and registers their files with the cursor, which also gives the count. Both
 * GetNextAsset and ReadAhead draw on NextMessageFile, which only describes the next read, so the
 * parsing itself can run elsewhere while the cursor moves on.
 */
#include "engine/sources/AppleMailAssetFolderV1.h"

#include "engine/model/FolderType.h"
#include "engine/sources/EMLXEmailAsset.h"
#include "engine/sources/FolderWalkGuard.h"
#include "engine/sources/LoadPartialParts.h"
#include "engine/sources/SourceNames.h"

namespace fs = boost::filesystem;

namespace TobrinxMIMEEngineCommon {
namespace {

// Each message's weight in the import's progress.
const long kEmlxItemWeight = 1;

const char kHiddenPrefix[] = ".";

}  // namespace

// The cursor's filter captures this, so the folder must outlive the cursor's use and must not be
// copied or moved.
AppleMailAssetFolderV1::AppleMailAssetFolderV1(const std::wstring& name, const std::string& path,
                                               const boost::weak_ptr<IAssetStoreMutable>& store,
                                               const boost::shared_ptr<IAssetFolder>& parent)
    : AppleAssetFolder(0, name, path, store, parent),
      cursor_([this](const fs::path& file) { return IsMessageFile(file); }) {
  type_ = FolderType::Mail;
}

bool AppleMailAssetFolderV1::IsMessageFile(const fs::path& file) {
  return !StartsWith(file.filename().string(), kHiddenPrefix) && IsSupportedFile(file.string());
}

void AppleMailAssetFolderV1::ScanItems() {
  StartScan();
  const fs::path messages = fs::path(GetPath()) / "Messages";
  FolderWalkGuard guard(GetPath());
  if (fs::is_directory(messages) && guard.Enter(messages)) messageDirectories_.push_back(messages.string());
  CountMessageFiles();
}

void AppleMailAssetFolderV1::StartScan() {
  cursor_.Clear();
  messageDirectories_.clear();
  count_ = 0;
}

// Adds to the count, so StartScan has to run first: directories of 3 and 4 files give 7, and a
// second pass without the reset would give 14.
void AppleMailAssetFolderV1::CountMessageFiles() {
  for (const std::string& dir : messageDirectories_) count_ += cursor_.AddDirectory(dir);
}

boost::shared_ptr<IAssetQueryResult> AppleMailAssetFolderV1::GetNextAsset() {
  return readAhead_.Next([this] { return NextMessageFile(); });
}

void AppleMailAssetFolderV1::ReadAhead() {
  readAhead_.Start([this] { return NextMessageFile(); });
}

ItemReadAhead::Pending AppleMailAssetFolderV1::NextMessageFile() {
  ItemReadAhead::Pending pending;
  std::string file;
  std::string unreadable;
  // Returned without an item or a make function, the pending entry marks the end.
  if (!cursor_.Next(file, unreadable)) return pending;
  pending.weight = kEmlxItemWeight;
  if (!unreadable.empty()) {
    pending.item = EMLXEmailAsset::Unreadable(file, unreadable);
    return pending;
  }
  // Captures the path by value, because the function runs after this call's locals are gone.
  pending.make = [file] { return boost::shared_ptr<IAsset>(EMLXEmailAsset::Read(file)); };
  boost::system::error_code unknownSize;
  pending.bytes = fs::file_size(file, unknownSize);
  // On an error file_size returns the largest value of its type; adding 10 part bytes to that
  // would wrap round to 9.
  if (unknownSize) pending.bytes = 0;
  // A partial message is read with its part files: large when they are.
  pending.bytes += PartFileBytes(file);
  return pending;
}

void AppleMailAssetFolderV1::Rewind() {
  // Drops what was read ahead, which belongs to the old position and would otherwise turn up after
  // the rewind.
  readAhead_.Clear();
  cursor_.Rewind();
}

}  // namespace TobrinxMIMEEngineCommon
