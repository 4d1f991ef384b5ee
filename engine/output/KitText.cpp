#include "engine/output/KitText.h"

#include "engine/model/Utf8Text.h"

namespace TobrinxMIMEEngineCommon {

std::wstring KitTextToWide(const std::string& utf8) { return Utf8ToWide(utf8); }

}  // namespace TobrinxMIMEEngineCommon
