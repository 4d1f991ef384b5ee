/*
 * Finds resource files by probing a short list of candidate paths, most of them relative to the
 * running binary.
 */
#include "platform/resources.h"

#include <vector>

#include <boost/filesystem.hpp>
#include <boost/system/error_code.hpp>

namespace platform {

namespace fs = boost::filesystem;

std::string ExecutableDirectory() {
  boost::system::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return fs::current_path().string();
  return self.parent_path().string();
}

std::string ResourcePath(const std::string& name) {
  const fs::path binary_dir = ExecutableDirectory();
  std::vector<fs::path> candidates = {
      binary_dir / "resources" / name,
      binary_dir / ".." / "share" / "quorvane" / name,
  };
#ifdef BUILD_RESOURCE_DIR
  candidates.push_back(fs::path(BUILD_RESOURCE_DIR) / name);
#endif
  for (const fs::path& candidate : candidates) {
    // With an error_code a failed probe counts as not found, so the search moves on instead of
    // throwing.
    boost::system::error_code error;
    // Normalizing is purely textual: /opt/bin/../share becomes /opt/share, and no symbolic link is
    // resolved.
    if (fs::is_regular_file(candidate, error)) return candidate.lexically_normal().string();
  }
  return candidates.front().string();
}

}  // namespace platform
