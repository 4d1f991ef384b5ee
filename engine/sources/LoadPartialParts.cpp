#include "engine/sources/LoadPartialParts.h"

#include <iterator>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include "engine/sources/CachedAttachment.h"
#include "platform/mime/file_bytes.h"
#include "pst/util/charset_conversions.h"

namespace TobrinxMIMEEngineCommon {
namespace {

const char kCutPartHeader[] = "X-Apple-Content-Length";
const wchar_t kPartFileExtension[] = L".emlxpart";
const char kPartialEmlxEnding[] = ".partial.emlx";

// The sizes of the part files "<prefix>.<n>.emlxpart", n = 1, 2, ... up to
// the first missing one past 1, descending one level more below a missing
// one (a multipart has no file of its own) while levels are left.
unsigned long long PartFilesBelow(const std::string& prefix, int levels) {
  unsigned long long bytes = 0;
  for (int n = 1;; ++n) {
    const std::string numbered = prefix + "." + std::to_string(n);
    boost::system::error_code missing;
    const std::string extension(std::begin(kPartFileExtension), std::end(kPartFileExtension) - 1);  // ASCII
    const unsigned long long size = boost::filesystem::file_size(numbered + extension, missing);
    if (!missing) {
      bytes += size;
      continue;
    }
    if (levels > 1) bytes += PartFilesBelow(numbered, levels - 1);
    if (n > 1) return bytes;
  }
}

}  // namespace

unsigned long long PartFileBytes(const std::string& emlxPath) {
  const std::size_t ending = sizeof kPartialEmlxEnding - 1;
  if (emlxPath.size() < ending || emlxPath.compare(emlxPath.size() - ending, ending, kPartialEmlxEnding) != 0)
    return 0;
  return PartFilesBelow(emlxPath.substr(0, emlxPath.size() - ending), 2);
}

bool LoadPartialParts(platform::mime::MimeEntity part, std::vector<size_t>& partPath,
                      const std::wstring& messageId, const std::wstring& directory) {
  const size_t count = part.NumParts();
  if (count == 0) {
    std::string announced;
    if (!part.GetHeaderField(kCutPartHeader, announced)) return false;
    std::wstring name = messageId;
    for (size_t index : partPath) name += L"." + std::to_wstring(index + 1);
    name += kPartFileExtension;
    const std::string path = pstlib::WStringToMultiBytes((boost::filesystem::path(directory) / name).wstring());
    std::string encoded;
    if (platform::mime::ReadWholeFile(path, encoded)) {
      // A part that cannot take the bytes stays cut, and says so.
      return !part.SetBodyFromEncoded(part.TransferEncoding(), encoded);
    }
    // Without its .emlxpart the part's decoded bytes may lie in Attachments/.
    std::string fileName = part.DispositionParameter("filename");
    if (fileName.empty()) fileName = part.ContentTypeParameter("name");
    std::string decoded;
    if (!ReadCachedAttachment(directory, messageId, partPath, fileName, decoded)) return true;
    return !part.SetBody(decoded);
  }
  bool unfilled = false;
  for (size_t index = 0; index < count; ++index) {
    partPath.push_back(index);
    if (LoadPartialParts(part.GetPart(index), partPath, messageId, directory)) unfilled = true;
    partPath.pop_back();
  }
  return unfilled;
}

}  // namespace TobrinxMIMEEngineCommon
