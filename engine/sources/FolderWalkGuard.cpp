/*
 * Decides which directories a walk may enter by comparing resolved paths with the root and
 * recording each entered directory's device and inode.
 */
#include "engine/sources/FolderWalkGuard.h"

#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>

namespace fs = boost::filesystem;

namespace TobrinxMIMEEngineCommon {

FolderWalkGuard::FolderWalkGuard(const fs::path& root) {
  boost::system::error_code ec;
  canonicalRoot_ = fs::canonical(root, ec);
  if (ec) canonicalRoot_.clear();
  Enter(root);
}

bool FolderWalkGuard::Enter(const fs::path& dir) {
  boost::system::error_code ec;
  if (fs::is_symlink(fs::symlink_status(dir, ec)) && !InsideRoot(dir)) return false;
  struct stat info;
  if (::stat(dir.c_str(), &info) != 0) return false;
  // The stat call follows links, so a link and its target give the same pair and the second insert
  // fails.
  return entered_.insert({static_cast<unsigned long long>(info.st_dev),
                          static_cast<unsigned long long>(info.st_ino)}).second;
}

bool FolderWalkGuard::InsideRoot(const fs::path& dir) const {
  if (canonicalRoot_.empty()) return false;
  boost::system::error_code ec;
  const fs::path target = fs::canonical(dir, ec);
  if (ec) return false;
  auto rootPart = canonicalRoot_.begin();
  auto targetPart = target.begin();
  // Whole components are compared, so /mail/ab is not inside /mail/a; a target shorter than the
  // root fails at its end.
  for (; rootPart != canonicalRoot_.end(); ++rootPart, ++targetPart)
    if (targetPart == target.end() || *targetPart != *rootPart) return false;
  return true;
}

}  // namespace TobrinxMIMEEngineCommon
