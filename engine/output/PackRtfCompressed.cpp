// The [MS-OXRTFCP] container in its uncompressed form, all integers unsigned
// 32-bit little-endian, n = the byte length of the RTF text:
//
//   offset  size  field     value
//   0       4     COMPSIZE  n + 12 (the bytes after this field)
//   4       4     RAWSIZE   n
//   8       4     COMPTYPE  0x414C454D, the bytes "MELA" (uncompressed)
//   12      4     CRC       0, as the format requires for uncompressed content
//   16      n     RTF       the text unchanged
#include "engine/output/PackRtfCompressed.h"

#include <cstdint>

namespace TobrinxMIMEEngineCommon {

namespace {

const std::size_t kHeaderSize = 16;
const std::uint32_t kHeaderBytesAfterCompSize = 12;  // RAWSIZE, COMPTYPE, CRC
const std::uint32_t kUncompressedType = 0x414C454D;  // "MELA"
const std::uint32_t kUncompressedCrc = 0;

void AppendLittleEndian32(std::vector<unsigned char>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<unsigned char>(value >> shift));
  }
}

}  // namespace

std::vector<unsigned char> PackRtfCompressed(const std::string& rtf) {
  const std::uint32_t rawSize = static_cast<std::uint32_t>(rtf.size());
  std::vector<unsigned char> container;
  container.reserve(kHeaderSize + rtf.size());
  AppendLittleEndian32(container, rawSize + kHeaderBytesAfterCompSize);
  AppendLittleEndian32(container, rawSize);
  AppendLittleEndian32(container, kUncompressedType);
  AppendLittleEndian32(container, kUncompressedCrc);
  container.insert(container.end(), rtf.begin(), rtf.end());
  return container;
}

}  // namespace TobrinxMIMEEngineCommon
