#pragma once

#include <string>
#include <vector>

namespace TobrinxMIMEEngineCommon {

// RTF text in the compressed ("LZFu") form of the [MS-OXRTFCP] container,
// the value of PidTagRtfCompressed: a 16-byte header (sizes, "LZFu", the CRC
// of the compressed bytes), then the compressed RTF.
std::vector<unsigned char> PackRtfCompressed(const std::string& rtf);

}  // namespace TobrinxMIMEEngineCommon
