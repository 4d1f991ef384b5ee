#pragma once

#include <string>

namespace TobrinxMIMEEngineCommon {

// A text of the message kit (UTF-8) as a wide string, through its UTF-16LE
// form; ill-formed bytes become U+FFFD.
std::wstring KitTextToWide(const std::string& utf8);

}  // namespace TobrinxMIMEEngineCommon
