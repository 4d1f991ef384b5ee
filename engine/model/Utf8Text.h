#pragma once

#include <string>

namespace TobrinxMIMEEngineCommon {

// UTF-8 text (a path, as a rule) as a wide string; invalid bytes become U+FFFD.
std::wstring Utf8ToWide(const std::string& utf8);

}  // namespace TobrinxMIMEEngineCommon
