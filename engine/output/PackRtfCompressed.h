#pragma once

#include <string>
#include <vector>

namespace TobrinxMIMEEngineCommon {

// RTF text in the uncompressed form of the [MS-OXRTFCP] container, the value
// of PidTagRtfCompressed: a 16-byte header, then the RTF bytes unchanged.
std::vector<unsigned char> PackRtfCompressed(const std::string& rtf);

}  // namespace TobrinxMIMEEngineCommon
