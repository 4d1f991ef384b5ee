#pragma once
#include <string>

namespace platform {
// Our stand-in for a security-scoped bookmark of a directory: data that
// names the directory (its canonical UTF-8 path), for a later grant of access
// where the platform has one. Raises boost::filesystem::filesystem_error when
// the directory cannot be resolved.
std::string MakeDirectoryBookmark(const std::string& path);
}  // namespace platform
