// Reads arbitrary bytes as a PST file, as completely as the library can
// (tests/fuzz/pst_walk.h). The header's CRCs are recomputed first, so that a
// mutation anywhere in the file reaches the code behind the header check.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pst/ndb/crc.h"
#include "pst/ndb/header.h"
#include "pst/ndb/little_endian.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/pst_walk.h"

namespace {

using pstlib::header_common_layout;
using pstlib::header_layout;

void PutCrc(std::vector<unsigned char>& file, std::size_t at, std::size_t start, std::size_t length) {
  const unsigned int crc = pstlib::compute_crc(file.data() + start, length);
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>(crc >> (8 * i));
}

// Both CRCs of a Unicode header, the partial one of an ANSI header.
void RecomputeHeaderCrcs(std::vector<unsigned char>& file) {
  typedef header_layout<unsigned long long> unicode;
  if (file.size() < header_common_layout::crc_partial_start + header_common_layout::crc_partial_length) return;
  PutCrc(file, header_common_layout::crc_partial, header_common_layout::crc_partial_start,
         header_common_layout::crc_partial_length);
  const unsigned short version = static_cast<unsigned short>(file[header_common_layout::version] |
                                                             file[header_common_layout::version + 1] << 8);
  if (version > pstlib::version_last_ansi && file.size() >= unicode::crc_full + 4)
    PutCrc(file, unicode::crc_full, unicode::crc_full_start, unicode::crc_full_length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<unsigned char> file(data, data + size);
  RecomputeHeaderCrcs(file);
  const std::string path = fuzz::ScratchDir() + "/input.pst";
  fuzz::WriteFileBytes(path, file.data(), file.size());
  fuzz::PstWalkCounts counts;
  fuzz::WalkPstFile(path, counts);
  return 0;
}
