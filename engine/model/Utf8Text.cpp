#include "engine/model/Utf8Text.h"

#include <unicode/utf8.h>

namespace TobrinxMIMEEngineCommon {

// One pass, straight to wide characters: every message's texts come through
// here. Ill-formed sequences become U+FFFD per maximal subpart, as ICU's
// converters substitute them.
std::wstring Utf8ToWide(const std::string& utf8) {
  std::wstring wide;
  wide.reserve(utf8.size());
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  const int32_t length = static_cast<int32_t>(utf8.size());
  int32_t at = 0;
  while (at < length) {
    UChar32 c;
    U8_NEXT_OR_FFFD(bytes, at, length, c);
    wide.push_back(static_cast<wchar_t>(c));
  }
  return wide;
}

}  // namespace TobrinxMIMEEngineCommon
