/*
 * Opens a mail folder in two steps: the disk is probed for a layout, then that value alone picks
 * the store class to construct. The two path helpers work on the text of a path and never touch
 * the disk.
 */
#include "ui/SourceStoreFactory.h"

#include <boost/filesystem/operations.hpp>

#include "engine/sources/AppleMailArchiveStore.h"
#include "engine/sources/AppleMailDBStoreV1.h"
#include "engine/sources/AppleMailDBStoreV2.h"
#include "engine/sources/DetectSourceLayout.h"

using namespace TobrinxMIMEEngineCommon;
namespace fs = boost::filesystem;

namespace {
const wchar_t kSourceStoreName[] = L"Apple Mail Database";
const char kNewerLayoutEntry[] = "V2";
}  // namespace

SourceLayout ProbeSourceLayout(const std::string& path) {
  const fs::path entry = fs::path(path) / kNewerLayoutEntry;
  boost::system::error_code error;
  const fs::file_status status = fs::status(entry, error);
  // A missing entry may set the error code too, so the status type is tested instead.
  if (status.type() == fs::status_error) throw fs::filesystem_error("status", entry, error);
  if (status.type() != fs::file_not_found) return SourceLayout::AppleMailV2Folder;
  return DetectSourceLayout(path);
}

boost::shared_ptr<IAssetStore> MakeSourceStore(SourceLayout layout, const std::string& path) {
  switch (layout) {
    case SourceLayout::AppleMailV2:
    case SourceLayout::AppleMailV2Folder:
      return boost::shared_ptr<IAssetStore>(new AppleMailDBStoreV2(path, kSourceStoreName));
    case SourceLayout::ExportedMailbox:
      return boost::shared_ptr<IAssetStore>(new AppleMailArchiveStore(path, kSourceStoreName));
    // Any remaining layout value lands here, so the result is never null.
    default:
      return boost::shared_ptr<IAssetStore>(new AppleMailDBStoreV1(path, kSourceStoreName));
  }
}

bool SameSourcePath(const std::string& left, const std::string& right) {
  // No links or dots are resolved: "a//b" equals "a/b", but "a/./b" does not.
  return fs::path(left) == fs::path(right);
}

std::wstring PathStem(const std::string& path) {
  fs::path p(path);
  // "/x/Mail/." has the filename ".", so its parent "/x/Mail" is used; a bare "." has no parent
  // and stays.
  if (p.filename() == "." && p.has_parent_path()) p = p.parent_path();
  return p.stem().wstring();
}
