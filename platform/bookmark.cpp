#include "platform/bookmark.h"

#include <boost/filesystem/operations.hpp>

namespace platform {

namespace {
// Marks the bytes as a bookmark of ours, so they are never taken for a plain path.
const char kBookmarkPrefix[] = "directory-bookmark:";
}  // namespace

std::string MakeDirectoryBookmark(const std::string& path) {
  return kBookmarkPrefix + boost::filesystem::canonical(path).string();
}

}  // namespace platform
