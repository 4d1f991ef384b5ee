#include "pst/ltp/property_object.h"

#include "pst/ltp/property_types.h"
#include "pst/util/charset_conversions.h"

namespace pstlib {

namespace {
// PT_STRING8 values of a holder without a charset (every bag of an output
// store) are read as Windows-1252, the ANSI code page Outlook writes by default.
const char* const fallback_string8_charset = "windows-1252";
}  // namespace

template <>
std::wstring const_property_object::read_prop<std::wstring>(unsigned int tag) const {
  const std::vector<unsigned char> bytes = get_value_variable(tag);
  if (get_prop_type(tag) == prop_type_string8) {
    if (bytes.empty()) return std::wstring();
    const charset_holder charset = get_charset();
    if (charset) return MultiBytesToWString(bytes, *charset);
    return MultiBytesToWString(bytes, charset_pair(fallback_string8_charset, "UTF-32LE"));
  }
  return bytes_to_wstring(bytes.begin(), bytes.end());
}

}  // namespace pstlib
