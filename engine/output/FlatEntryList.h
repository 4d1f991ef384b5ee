#pragma once

// FlatEntryList ([MS-OXCDATA] 2.3.3), integers unsigned 32-bit little-endian:
//
//   offset  size  content
//   0       4     number of entries
//   4       4     total byte size of the FlatEntry records that follow
//   8       var   the FlatEntry records, in order
//
// FlatEntry: the entry id's size cb (4 bytes), the cb bytes of the entry id,
// then zero bytes up to the next multiple of 4.

#include <vector>

namespace TobrinxMIMEEngineCommon {

std::vector<unsigned char> BuildFlatEntryList(const std::vector<std::vector<unsigned char>>& entryIds);

}  // namespace TobrinxMIMEEngineCommon
