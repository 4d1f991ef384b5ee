#pragma once

// Text in the message kit is UTF-8. These turn the bytes of a body or a header
// into UTF-8 and UTF-8 into the UTF-16LE form the engine's charset
// conversions take.

#include <string>

namespace platform {
namespace mime {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(const std::string& bytes);

// Decodes bytes to UTF-8 through ICU: the declared charset when ICU knows it,
// else the bytes as they are when they are valid UTF-8, else windows-1252.
// US-ASCII declared over 8-bit bytes is read the same way as no charset.
// Bytes that the chosen charset cannot map become U+FFFD; none are dropped.
std::string DecodeToUtf8(const std::string& bytes, const std::string& declaredCharset);

// UTF-16LE bytes (no byte-order mark) of a UTF-8 text; ill-formed input
// sequences become U+FFFD.
std::string Utf8ToUtf16LE(const std::string& utf8);

}  // namespace mime
}  // namespace platform
