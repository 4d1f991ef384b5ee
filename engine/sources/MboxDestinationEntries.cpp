/*
 * Turns a folder name into one entry name and creates the directory or file for it, judging
 * success by what is there afterwards.
 */
#include "engine/sources/MboxDestinationEntries.h"

#include <boost/filesystem/operations.hpp>

#include "engine/model/PathHelpers.h"
#include "engine/sources/MboxAppendFile.h"

namespace fs = boost::filesystem;

namespace TobrinxMIMEEngineCommon {

std::wstring SubFolderEntryName(const std::wstring& name) {
  std::wstring safe = name;
  MakeSafeFileName(safe);
  if (safe.find(L'\0') != std::wstring::npos) return std::wstring();
  return safe;
}

bool EnsureDirectory(const fs::path& dir) {
  boost::system::error_code ec;
  // A failure here is not final: an existing directory still passes the check below, a link does
  // not.
  fs::create_directory(dir, ec);
  return fs::symlink_status(dir, ec).type() == fs::directory_file;
}

bool EnsureFile(const fs::path& file) {
  MboxAppendFile opened;
  return opened.Open(file.string()) && opened.Close();
}

}  // namespace TobrinxMIMEEngineCommon
