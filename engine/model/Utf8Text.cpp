#include "engine/model/Utf8Text.h"

#include <vector>

#include "pst/util/charset_conversions.h"

namespace TobrinxMIMEEngineCommon {

std::wstring Utf8ToWide(const std::string& utf8) {
  return pstlib::MultiBytesToWString(std::vector<unsigned char>(utf8.begin(), utf8.end()),
                                     pstlib::charset_pair("UTF-8", "UTF-32LE"));
}

}  // namespace TobrinxMIMEEngineCommon
