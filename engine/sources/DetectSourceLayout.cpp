/*
 * Recognises the layout of a mail source by a depth-first walk that stops at the first package it
 * can identify. Detect goes down through plain directories and hands each package to
 * DetectInPackage, which looks only at the names of its direct entries.
 */
#include "engine/sources/DetectSourceLayout.h"

#include <boost/filesystem/operations.hpp>

#include "engine/sources/FolderWalkGuard.h"
#include "engine/sources/SourceNames.h"

namespace fs = boost::filesystem;

namespace TobrinxMIMEEngineCommon {
namespace {

SourceLayout DetectInPackage(const fs::path& package) {
  boost::system::error_code ec;
  // Checked ahead of the listing, so an "mbox" entry decides the matter even when "Messages" or a
  // UUID-shaped name stands beside it.
  if (fs::exists(fs::symlink_status(package / "mbox", ec))) return SourceLayout::ExportedMailbox;
  for (const fs::directory_entry& entry : fs::directory_iterator(package)) {
    const std::string name = entry.path().filename().string();
    if (NamesEqualIgnoringCase(name, "Messages")) return SourceLayout::AppleMailV1;
    if (IsUuidShapedName(name)) return SourceLayout::AppleMailV2;
  }
  return SourceLayout::Unknown;
}

SourceLayout Detect(const fs::path& path, FolderWalkGuard& guard) {
  if (!fs::is_directory(path)) return SourceLayout::Unknown;
  // Packages are not searched any deeper. One that gives Unknown lets the caller's loop go on to
  // the next directory.
  if (HasExtension(path, ".mbox") || HasExtension(path, ".imapmbox")) return DetectInPackage(path);
  for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
    if (!fs::is_directory(entry.path()) || !guard.Enter(entry.path())) continue;
    const SourceLayout found = Detect(entry.path(), guard);
    if (found != SourceLayout::Unknown) return found;
  }
  return SourceLayout::Unknown;
}

}  // namespace

SourceLayout DetectSourceLayout(const std::string& path) {
  FolderWalkGuard guard(path);
  return Detect(path, guard);
}

}  // namespace TobrinxMIMEEngineCommon
