/*
 * Goes from UTF-8 to a wide string through UTF-16LE, whose bytes are copied as unsigned char for
 * bytes_to_wstring.
 */
#include "engine/sources/SourceText.h"

#include <vector>

#include "platform/mime/charset_text.h"
#include "pst/util/charset_conversions.h"

namespace TobrinxMIMEEngineCommon {

std::wstring KitTextToWide(const std::string& utf8) {
  const std::string utf16 = platform::mime::Utf8ToUtf16LE(utf8);
  const std::vector<unsigned char> bytes(utf16.begin(), utf16.end());
  return pstlib::bytes_to_wstring(bytes.begin(), bytes.end());
}

}  // namespace TobrinxMIMEEngineCommon
