#pragma once

#include <string>

namespace TobrinxMIMEEngineCommon {

// A UTF-8 text of the message kit as a wide string (through its UTF-16 form).
std::wstring KitTextToWide(const std::string& utf8);

}  // namespace TobrinxMIMEEngineCommon
