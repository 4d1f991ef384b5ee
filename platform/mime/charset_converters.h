#pragma once

// Charset converters kept for the life of the process: one for each charset
// met, opened on first use and never closed, safe to use from several
// threads. Opening a converter for every header or body cost more than the
// conversion (ICU looks the name up; glibc's iconv loads a gconv module).

#include <string>
#include <vector>

#include <unicode/utypes.h>

namespace platform {
namespace mime {
namespace detail {

// Converts bytes of `charset` into UTF-16 with the process's ICU converter
// for it; bytes it cannot map become U+FFFD. False when ICU does not know
// the charset.
bool ConvertToUtf16(const std::string& charset, const char* bytes, size_t size, std::vector<UChar>& units);

// Keeps glibc's converter for `charset` to UTF-8 open, so that the gconv
// module stays loaded for GMime, which opens and closes one each time it
// decodes a parameter (RFC 2231) or reads raw 8-bit text.
void KeepIconvLoaded(const std::string& charset);

}  // namespace detail
}  // namespace mime
}  // namespace platform
