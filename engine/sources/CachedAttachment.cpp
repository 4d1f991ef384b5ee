#include "engine/sources/CachedAttachment.h"

#include <boost/filesystem.hpp>

#include "platform/mime/file_bytes.h"

namespace TobrinxMIMEEngineCommon {
namespace {

namespace fs = boost::filesystem;

const wchar_t kAttachmentsFolder[] = L"Attachments";

std::wstring PartNumber(const std::vector<size_t>& partPath) {
  if (partPath.empty()) return L"1";
  std::wstring number;
  for (size_t index : partPath) {
    if (!number.empty()) number += L'.';
    number += std::to_wstring(index + 1);
  }
  return number;
}

// The message id is the .emlx file's own name less its extensions; it can
// still be "." or "..", which would leave the folder.
bool IsPlainName(const std::wstring& name) {
  return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"/\\") == std::wstring::npos;
}

}  // namespace

bool ReadCachedAttachment(const std::wstring& messagesDirectory, const std::wstring& messageId,
                          const std::vector<size_t>& partPath, const std::string& fileName, std::string& bytes) {
  if (!IsPlainName(messageId)) return false;
  const fs::path folder =
      fs::path(messagesDirectory).parent_path() / kAttachmentsFolder / messageId / PartNumber(partPath);
  boost::system::error_code error;
  if (!fs::is_directory(fs::symlink_status(folder, error))) return false;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // A hidden file (".DS_Store"; the "._" file a copy onto another file
    // system adds beside each file) is never the part.
    if (fs::is_regular_file(it->symlink_status()) && it->path().filename().string()[0] != '.')
      files.push_back(it->path());
  }
  if (error || files.empty()) return false;
  fs::path chosen;
  if (files.size() == 1) {
    chosen = files.front();
  } else {
    for (const fs::path& file : files) {
      if (file.filename().string() == fileName) chosen = file;
    }
  }
  return !chosen.empty() && platform::mime::ReadWholeFile(chosen.string(), bytes);
}

}  // namespace TobrinxMIMEEngineCommon
