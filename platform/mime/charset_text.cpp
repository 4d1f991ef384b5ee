#include "platform/mime/charset_text.h"

#include "platform/mime/charset_converters.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include <unicode/ustring.h>

namespace platform {
namespace mime {
namespace {

bool IsAscii(const std::string& bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Converts through ICU into UTF-16, then into UTF-8; false when ICU does not
// know the charset. The default callbacks substitute U+FFFD for bytes the
// charset cannot map.
bool ConvertWith(const std::string& charset, const std::string& bytes, std::string& utf8) {
  std::vector<UChar> units;
  if (!detail::ConvertToUtf16(charset, bytes.data(), bytes.size(), units)) return false;
  detail::KeepIconvLoaded(charset);
  const int32_t count = static_cast<int32_t>(units.size());
  utf8.assign(units.size() * 3 + 1, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(&utf8[0], static_cast<int32_t>(utf8.size()), &length, units.data(), count,
                     0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return false;
  utf8.resize(length);
  return true;
}

// Whether ASCII bytes already are the text. They are not in the 7-bit
// charsets of mail (ISO-2022-*, UTF-7, HZ), whose text is written in ASCII
// bytes, nor when they hold a NUL under a declared charset (UTF-16 or UTF-32
// text). A mislabelled ASCII body ("unicode", "utf-16" without NULs) stays
// as it is.
bool AsciiIsText(const std::string& charset, const std::string& bytes) {
  static const char* const kSevenBit[] = {"iso-2022-", "csiso2022", "utf-7", "unicode-1-1-utf-7", "hz"};
  for (const char* prefix : kSevenBit) {
    if (charset.compare(0, std::char_traits<char>::length(prefix), prefix) == 0) return false;
  }
  return charset.empty() || bytes.find('\0') == std::string::npos;
}

}  // namespace

bool IsValidUtf8(const std::string& bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    const unsigned char c = bytes[i];
    if (c < 0x80) { ++i; continue; }
    int extra;
    unsigned int min;
    unsigned int cp;
    if ((c & 0xE0) == 0xC0) { extra = 1; min = 0x80; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; min = 0x800; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; min = 0x10000; cp = c & 0x07; }
    else return false;
    if (i + static_cast<size_t>(extra) >= n) return false;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char next = bytes[i + k];
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string DecodeToUtf8(const std::string& bytes, const std::string& declaredCharset) {
  const std::string charset = Lower(declaredCharset);
  const bool plain = charset.empty() || charset == "us-ascii" || charset == "ascii";
  if (IsAscii(bytes) && AsciiIsText(charset, bytes)) return bytes;
  std::string utf8;
  if (!plain && ConvertWith(charset, bytes, utf8)) return utf8;
  if (IsValidUtf8(bytes)) return bytes;
  ConvertWith("windows-1252", bytes, utf8);
  return utf8;
}

std::string Utf8ToUtf16LE(const std::string& utf8) {
  if (utf8.empty()) return std::string();
  std::vector<UChar> units(utf8.size() + 1);
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &length, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::string();
  std::string bytes;
  bytes.reserve(static_cast<size_t>(length) * 2);
  for (int32_t i = 0; i < length; ++i) {
    bytes.push_back(static_cast<char>(units[i] & 0xFF));
    bytes.push_back(static_cast<char>(units[i] >> 8));
  }
  return bytes;
}

}  // namespace mime
}  // namespace platform
