/*
 * Reads an mbox file as a sequence of items. GetNextAsset and ReadAhead both give readAhead_ the
 * same step, NextMessage, which cuts the next message from the reader and returns a closure that
 * builds the item later. A message that is too large, or a file that cannot be read, becomes a
 * finished item without content instead. ScanItems has to run before reading for a vanished file
 * to be reported rather than taken as an empty folder.
 */
#include "engine/sources/MBOXAssetFolder.h"

#include <limits>
#include <stdexcept>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "engine/model/FolderType.h"
#include "engine/sources/MBOXEmailAsset.h"
#include "engine/sources/SourceNames.h"

namespace fs = boost::filesystem;

namespace TobrinxMIMEEngineCommon {
namespace {

const long kCountUnknown = -1;

// With directory /m/Inbox and an empty name the result is /m/Inbox/Inbox.mbox.
std::string MboxFileBeside(const std::string& directory, const std::wstring& name) {
  const std::wstring folderName = name.empty() ? fs::path(directory).filename().wstring() : name;
  return (fs::path(directory) / (folderName + L".mbox")).string();
}

// Caps before the cast: where long has 32 bits, 3000000000 bytes become 2147483647 rather than a
// negative weight.
long AsWeight(unsigned long long bytes) {
  const unsigned long long max = static_cast<unsigned long long>(std::numeric_limits<long>::max());
  return static_cast<long>(bytes < max ? bytes : max);
}

}  // namespace

MBOXAssetFolder::MBOXAssetFolder(const std::string& directory, const std::wstring& name,
                                 const boost::weak_ptr<IAssetStoreMutable>& store,
                                 const boost::shared_ptr<IAssetFolder>& parent)
    : MBOXAssetFolder(directory, name, store, parent, MboxFileBeside(directory, name)) {}

MBOXAssetFolder::MBOXAssetFolder(const std::string& directory, const std::wstring& name,
                                 const boost::weak_ptr<IAssetStoreMutable>& store,
                                 const boost::shared_ptr<IAssetFolder>& parent, const std::string& mboxFile)
    : AssetFolderBase(kCountUnknown, name, directory, store, parent), mboxFile_(mboxFile), reader_(mboxFile) {
  type_ = FolderType::Mail;
}

void MBOXAssetFolder::ScanItems() {
  boost::system::error_code ec;
  // Looks at the entry itself, so a link whose target is gone still counts as found and reading it
  // gives an unreadable item.
  scannedFile_ = fs::exists(fs::symlink_status(mboxFile_, ec));
}

long MBOXAssetFolder::GetItemCount() const {
  boost::system::error_code ec;
  const boost::uintmax_t size = fs::file_size(mboxFile_, ec);
  return ec ? 0 : AsWeight(size);
}

boost::shared_ptr<IAssetQueryResult> MBOXAssetFolder::GetNextAsset() {
  return readAhead_.Next([this] { return NextMessage(); });
}

void MBOXAssetFolder::ReadAhead() {
  readAhead_.Start([this] { return NextMessage(); });
}

ItemReadAhead::Pending MBOXAssetFolder::NextMessage() {
  ItemReadAhead::Pending pending;
  std::vector<char> bytes;
  unsigned long long size = 0;
  switch (reader_.Next(bytes, size)) {
    case MboxMessageReader::kMessage:
      // The bytes are moved into the closure and out again when it runs, so it can make the item
      // only once.
      pending.make = [message = std::move(bytes)]() mutable {
        return boost::shared_ptr<IAsset>(MBOXEmailAsset::FromBytes(std::move(message)));
      };
      break;
    case MboxMessageReader::kOversized:
      pending.item = MBOXEmailAsset::Oversized(mboxFile_, size);
      break;
    case MboxMessageReader::kUnreadable:
      // A folder without an mbox file simply holds no messages.
      if (reader_.Error() == std::errc::no_such_file_or_directory && !scannedFile_) return pending;
      pending.item = MBOXEmailAsset::Unreadable(mboxFile_, reader_.Error().message());
      return pending;
    case MboxMessageReader::kEnd:
      return pending;
  }
  pending.weight = AsWeight(size);
  pending.bytes = size;
  return pending;
}

void MBOXAssetFolder::Rewind() {
  // Messages read ahead belong to the old position and must go too, or they would come before the
  // first message.
  readAhead_.Clear();
  reader_.Close();
}

void MBOXAssetFolder::ReservedOperation() { throw std::runtime_error("Not implemented."); }

bool MBOXAssetFolder::IsSupportedFile(const std::string& path) { return HasExtension(fs::path(path), ".mbox"); }

}  // namespace TobrinxMIMEEngineCommon
