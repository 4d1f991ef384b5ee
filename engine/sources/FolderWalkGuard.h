#pragma once

#include <set>
#include <utility>

#include <boost/filesystem/path.hpp>

namespace TobrinxMIMEEngineCommon {

// Keeps a recursive folder walk finite and inside the folder it started in.
// Directory links are followed, but a directory (told by device and inode) is
// entered at most once per guard, and a link that leads out of the root is
// not followed. The first route to a directory, in walk order, is the one
// taken. One guard serves one walk; it is not shared between threads.
class FolderWalkGuard {
 public:
  // The root is entered at once: a link back to it is refused like any other.
  explicit FolderWalkGuard(const boost::filesystem::path& root);

  FolderWalkGuard(const FolderWalkGuard&) = delete;
  FolderWalkGuard& operator=(const FolderWalkGuard&) = delete;

  // True when the walk may go into `dir`, which is then marked as entered.
  // False for a directory entered before, for a link whose target lies
  // outside the root, and for anything that cannot be examined.
  bool Enter(const boost::filesystem::path& dir);

 private:
  bool InsideRoot(const boost::filesystem::path& dir) const;

  boost::filesystem::path canonicalRoot_;  // empty when the root cannot be resolved
  std::set<std::pair<unsigned long long, unsigned long long>> entered_;  // (device, inode)
};

}  // namespace TobrinxMIMEEngineCommon
