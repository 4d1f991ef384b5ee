#include "engine/sources/LoadPartialParts.h"

#include <boost/filesystem/path.hpp>

#include "engine/sources/CachedAttachment.h"
#include "platform/mime/file_bytes.h"
#include "pst/util/charset_conversions.h"

namespace TobrinxMIMEEngineCommon {
namespace {

const char kCutPartHeader[] = "X-Apple-Content-Length";
const wchar_t kPartFileExtension[] = L".emlxpart";

}  // namespace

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
