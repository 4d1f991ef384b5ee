#include "pst/util/charset_conversions.h"

#include <cstring>
#include <stdexcept>

#include <unicode/ucnv.h>

namespace pstlib {
namespace {

static_assert(sizeof(wchar_t) == 4, "wide strings must hold UTF-32 code points");
static_assert(sizeof(UChar) == 2, "ICU units are UTF-16");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "a wide string's bytes are handed to ICU as UTF-32LE");

// ICU's name of the byte form of a wide string on a little-endian platform.
const char* const kWideCharset = "UTF-32LE";

// Worst-case growth: every conversion gets 4 bytes (or units) of output room
// per input byte (or unit), so one ICU call always suffices.
const std::size_t kExpansion = 4;

// One ICU converter, opened by name for one call and closed on every path.
class scoped_converter {
 public:
  scoped_converter(const char* name, const char* open_failure) {
    UErrorCode error = U_ZERO_ERROR;
    converter_ = ucnv_open(name, &error);
    if (U_FAILURE(error) || converter_ == nullptr) {
      if (converter_ != nullptr) ucnv_close(converter_);
      throw std::runtime_error(open_failure);
    }
  }
  ~scoped_converter() { ucnv_close(converter_); }
  scoped_converter(const scoped_converter&) = delete;
  scoped_converter& operator=(const scoped_converter&) = delete;

  UConverter* get() const { return converter_; }

 private:
  UConverter* converter_;
};

// UTF-16 units into the converter's charset; returns the bytes produced.
std::vector<char> from_utf16(const scoped_converter& converter, const UChar* units,
                             std::size_t unit_count, std::size_t room,
                             const char* conversion_failure) {
  std::vector<char> buffer(room);
  char* target = buffer.data();
  const UChar* source = units;
  UErrorCode error = U_ZERO_ERROR;
  ucnv_fromUnicode(converter.get(), &target, buffer.data() + buffer.size(), &source,
                   units + unit_count, nullptr, true, &error);
  if (U_FAILURE(error)) throw std::runtime_error(conversion_failure);
  buffer.resize(static_cast<std::size_t>(target - buffer.data()));
  return buffer;
}

// Bytes in the converter's charset into UTF-16 units.
std::vector<UChar> to_utf16(const scoped_converter& converter, const char* bytes,
                            std::size_t byte_count, std::size_t room,
                            const char* conversion_failure) {
  std::vector<UChar> buffer(room);
  UChar* target = buffer.data();
  const char* source = bytes;
  UErrorCode error = U_ZERO_ERROR;
  ucnv_toUnicode(converter.get(), &target, buffer.data() + buffer.size(), &source,
                 bytes + byte_count, nullptr, true, &error);
  if (U_FAILURE(error)) throw std::runtime_error(conversion_failure);
  buffer.resize(static_cast<std::size_t>(target - buffer.data()));
  return buffer;
}

// UTF-32LE bytes as produced by ICU to wide characters, which hold the same
// bytes in memory on this platform.
std::wstring wide_from_utf32le(const std::vector<char>& bytes) {
  std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(&text[0], bytes.data(), text.size() * sizeof(wchar_t));
  return text;
}

std::wstring utf16_units_to_wstring(const UChar* units, std::size_t size_in_bytes) {
  const scoped_converter wide(kWideCharset, "bytes_to_wstring: Invalid target converter.");
  return wide_from_utf32le(from_utf16(wide, units, size_in_bytes / 2, kExpansion * size_in_bytes,
                                      "bytes_to_wstring :  ucnv_fromUChars failed."));
}

// UTF-16LE of text when every character is a Unicode scalar value; false
// (bytes untouched) when one is not. Counts the units first so that the
// bytes are written into their final room.
bool encode_valid_utf16le(const std::wstring& text, std::vector<unsigned char>& bytes) {
  const unsigned int first_surrogate = 0xD800, last_surrogate = 0xDFFF, last_bmp = 0xFFFF,
                     last_code_point = 0x10FFFF;
  std::size_t units = 0;
  for (wchar_t c : text) {
    const unsigned int code = static_cast<unsigned int>(c);
    if ((code >= first_surrogate && code <= last_surrogate) || code > last_code_point) return false;
    units += code <= last_bmp ? 1 : 2;
  }
  bytes.resize(2 * units);
  unsigned char* out = bytes.data();
  const auto put = [&out](unsigned int unit) {
    *out++ = static_cast<unsigned char>(unit & 0xFF);
    *out++ = static_cast<unsigned char>(unit >> 8);
  };
  for (wchar_t c : text) {
    const unsigned int code = static_cast<unsigned int>(c);
    if (code <= last_bmp) {
      put(code);
    } else {
      const unsigned int offset = code - (last_bmp + 1);
      put(first_surrogate + (offset >> 10));          // lead surrogate
      put(first_surrogate + 0x400 + (offset & 0x3FF));  // trail surrogate
    }
  }
  return true;
}

}  // namespace

std::wstring bytes_to_wstring(std::vector<unsigned char>::const_iterator first,
                              std::vector<unsigned char>::const_iterator last) {
  // The bytes are copied into units so that an odd address or an odd count
  // never reaches ICU as a misaligned UChar pointer.
  const std::size_t size = static_cast<std::size_t>(last - first);
  std::vector<UChar> units(size / 2);
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<UChar>(first[2 * i] | first[2 * i + 1] << 8);
  return utf16_units_to_wstring(units.data(), size);
}

std::wstring bytes_to_wstring(const char16_t* units, std::size_t size_in_bytes) {
  return utf16_units_to_wstring(reinterpret_cast<const UChar*>(units), size_in_bytes);
}

bool valid_wstring_to_bytes(const std::wstring& text, std::vector<unsigned char>& bytes) {
  return encode_valid_utf16le(text, bytes);
}

std::vector<unsigned char> wstring_to_bytes(const std::wstring& text) {
  if (text.empty()) return {};
  // Every Unicode value written into a PST comes through here. Valid code
  // points have exactly one UTF-16 form, so they are encoded in place; ICU
  // still decides what becomes of a surrogate or an out-of-range value.
  if (std::vector<unsigned char> bytes; encode_valid_utf16le(text, bytes)) return bytes;
  const scoped_converter wide(kWideCharset, "wstring_to_bytes: Invalid unicode converter.");
  // 4 bytes of room per character is 2 units: enough for a surrogate pair.
  const std::vector<UChar> units =
      to_utf16(wide, reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t),
               kExpansion * text.size() / 2, "wstring_to_bytes: ucnv_toUnicode failed.");
  std::vector<unsigned char> bytes;
  bytes.reserve(units.size() * 2);
  for (UChar unit : units) {
    bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
    bytes.push_back(static_cast<unsigned char>(unit >> 8));
  }
  return bytes;
}

std::wstring MultiBytesToWString(const std::vector<unsigned char>& bytes,
                                 const charset_pair& charsets) {
  if (bytes.empty()) return {};
  std::vector<UChar> units;
  {
    const scoped_converter source(charsets.source.c_str(),
                                  "MultiBytesToWString: Invalid source converter.");
    units = to_utf16(source, reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                     kExpansion * bytes.size(), "MultiBytesToWString :  ucnv_toUChars failed.");
  }
  const scoped_converter wide(kWideCharset, "MultiBytesToWString: Invalid target converter.");
  return wide_from_utf32le(from_utf16(wide, units.data(), units.size(),
                                      4 * kExpansion * bytes.size(),
                                      "MultiBytesToWString :  ucnv_fromUChars failed."));
}

std::string WStringToMultiBytes(const std::wstring& text) {
  const charset_pair charsets("UTF-8", "UTF-8");
  const std::vector<unsigned char> bytes = wstring_to_bytes(text);
  if (bytes.empty()) return {};
  std::vector<UChar> units(bytes.size() / 2);
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<UChar>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  const scoped_converter target(charsets.target.c_str(),
                                "WStringToMultiBytes: Invalid target converter.");
  const std::vector<char> produced =
      from_utf16(target, units.data(), units.size(), kExpansion * bytes.size(),
                 "WStringToMultiBytes :  ucnv_fromUChars failed.");
  return std::string(produced.begin(), produced.end());
}

}  // namespace pstlib
