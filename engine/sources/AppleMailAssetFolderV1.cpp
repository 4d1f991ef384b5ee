#include "engine/sources/AppleMailAssetFolderV1.h"

#include "engine/model/FolderType.h"
#include "engine/sources/EMLXEmailAsset.h"
#include "engine/sources/FolderWalkGuard.h"
#include "engine/sources/SourceNames.h"

namespace fs = boost::filesystem;

namespace TobrinxMIMEEngineCommon {
namespace {

// Each message's weight in the import's progress.
const long kEmlxItemWeight = 1;

// AppleDouble companions ("._1234.emlx") carry metadata, not messages.
const char kAppleDoublePrefix[] = "._";

}  // namespace

AppleMailAssetFolderV1::AppleMailAssetFolderV1(const std::wstring& name, const std::string& path,
                                               const boost::weak_ptr<IAssetStoreMutable>& store,
                                               const boost::shared_ptr<IAssetFolder>& parent)
    : AppleAssetFolder(0, name, path, store, parent) {
  type_ = FolderType::Mail;
}

void AppleMailAssetFolderV1::ScanItems() {
  StartScan();
  const fs::path messages = fs::path(GetPath()) / "Messages";
  FolderWalkGuard guard(GetPath());
  if (fs::is_directory(messages) && guard.Enter(messages)) messageDirectories_.push_back(messages.string());
  CountMessageFiles();
}

void AppleMailAssetFolderV1::StartScan() {
  Rewind();
  messageDirectories_.clear();
  count_ = 0;
}

void AppleMailAssetFolderV1::CountMessageFiles() {
  for (const std::string& dir : messageDirectories_) {
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      if (HasExtension(entry.path(), ".emlx") &&
          !StartsWith(entry.path().filename().string(), kAppleDoublePrefix))
        ++count_;
    }
  }
}

boost::shared_ptr<IAssetQueryResult> AppleMailAssetFolderV1::GetNextAsset() {
  return readAhead_.Next([this] { return NextMessageFile(); });
}

ItemReadAhead::Pending AppleMailAssetFolderV1::NextMessageFile() {
  for (;;) {
    while (!listingOpen_ || listing_ == fs::directory_iterator()) {
      if (nextDirectory_ >= messageDirectories_.size()) {
        listing_ = fs::directory_iterator();
        listingOpen_ = false;
        return ItemReadAhead::Pending();
      }
      listing_ = fs::directory_iterator(messageDirectories_[nextDirectory_++]);
      listingOpen_ = true;
    }
    const fs::path file = listing_->path();
    ++listing_;
    if (StartsWith(file.filename().string(), ".") || !IsSupportedFile(file.string())) continue;
    ItemReadAhead::Pending pending;
    const std::string path = file.string();
    pending.make = [path] { return boost::shared_ptr<IAsset>(EMLXEmailAsset::Read(path)); };
    pending.weight = kEmlxItemWeight;
    boost::system::error_code unknownSize;
    pending.bytes = fs::file_size(file, unknownSize);
    if (unknownSize) pending.bytes = 0;
    return pending;
  }
}

void AppleMailAssetFolderV1::Rewind() {
  readAhead_.Clear();
  listing_ = fs::directory_iterator();
  listingOpen_ = false;
  nextDirectory_ = 0;
}

}  // namespace TobrinxMIMEEngineCommon
