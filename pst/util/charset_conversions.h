#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pst/util/charset_pair.h"

// Conversions between the wide strings the system keeps its text in (one
// 32-bit code point per character) and the byte forms a PST file, the log
// and the message kit use. UTF-16 bytes are little-endian units without a
// byte-order mark or terminator; UTF-8 likewise.
//
// Each call opens its own ICU converters by name and closes them before it
// returns, so the functions share no state and may run on any thread
// (wstring_to_bytes encodes text of valid code points without ICU). Every
// failure throws std::runtime_error with a fixed text.
namespace pstlib {

// UTF-16LE bytes [first, last) to a wide string; an odd final byte is ignored.
std::wstring bytes_to_wstring(std::vector<unsigned char>::const_iterator first,
                              std::vector<unsigned char>::const_iterator last);

// `size_in_bytes` bytes of UTF-16 units at `units` to a wide string; an odd
// final byte is ignored.
std::wstring bytes_to_wstring(const char16_t* units, std::size_t size_in_bytes);

// A wide string to UTF-16LE bytes (a supplementary character becomes a
// surrogate pair).
std::vector<unsigned char> wstring_to_bytes(const std::wstring& text);

// The same bytes as wstring_to_bytes when every character of text is a
// Unicode scalar value (no ICU involved); false, bytes untouched, otherwise.
bool valid_wstring_to_bytes(const std::wstring& text, std::vector<unsigned char>& bytes);

// Bytes in the charset that `charsets.source` names to a wide string.
std::wstring MultiBytesToWString(const std::vector<unsigned char>& bytes,
                                 const charset_pair& charsets);

// A wide string to UTF-8 bytes.
std::string WStringToMultiBytes(const std::wstring& text);

}  // namespace pstlib
