#include "engine/sources/MboxDestinationEntries.h"

#include <fcntl.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

#include "engine/model/PathHelpers.h"

namespace fs = boost::filesystem;

namespace TobrinxMIMEEngineCommon {
namespace {

const mode_t kNewFileMode = 0666;  // less the process's umask

}  // namespace

std::wstring SubFolderEntryName(const std::wstring& name) {
  std::wstring safe = name;
  MakeSafeFileName(safe);
  if (safe.find(L'\0') != std::wstring::npos) return std::wstring();
  return safe;
}

bool EnsureDirectory(const fs::path& dir) {
  boost::system::error_code ec;
  fs::create_directory(dir, ec);
  return fs::symlink_status(dir, ec).type() == fs::directory_file;
}

bool EnsureFile(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
  if (fd >= 0) ::close(fd);
  boost::system::error_code ec;
  return fs::symlink_status(file, ec).type() == fs::regular_file;
}

}  // namespace TobrinxMIMEEngineCommon
