/*
 * Converts in two steps, UTF-8 to UTF-16LE and that to wide characters; the second step takes the
 * length in bytes, not units.
 */
#include "engine/output/KitText.h"

#include "platform/mime/charset_text.h"
#include "pst/util/charset_conversions.h"

namespace TobrinxMIMEEngineCommon {

std::wstring KitTextToWide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const std::string units = platform::mime::Utf8ToUtf16LE(utf8);
  return pstlib::bytes_to_wstring(reinterpret_cast<const char16_t*>(units.data()), units.size());
}

}  // namespace TobrinxMIMEEngineCommon
