#pragma once

#include <string>

namespace TobrinxMIMEEngineCommon {

// A text of the message kit (UTF-8) as a wide string, in one pass;
// ill-formed bytes become U+FFFD, as an ICU converter substitutes them. The
// one conversion of kit texts, for the sources' descriptions and for the
// converter alike.
std::wstring KitTextToWide(const std::string& utf8);

}  // namespace TobrinxMIMEEngineCommon
