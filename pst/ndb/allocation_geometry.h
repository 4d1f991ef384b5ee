#pragma once

// Where the allocation map's pages sit in a PST file ([MS-PST] 2.2.2.7.2 to
// 2.2.2.7.6). Both formats share the geometry; offsets are absolute.
//
//  from 0x4400 on the file is cut into spans of 0x3E000 bytes (3968 slots of
//  64 bytes); each span starts with its AMap page (slots 0 to 7), which marks
//  the span's slots in use, one bit each, most significant bit first.
//  PMap   at A + 0x200 for every 8th span from the first (A = the AMap page).
//  FMap   at A + 0x400 for the span of 0x1F04400 and every 496th after it.
//  FPMap  at A + 0x400 (A + 0x600 when the span has an FMap page) from
//         0x7C004800 on, every 31744 spans.
//  DList  at 0x4200, outside every span (location in disk_io.h).

namespace pstlib {

const unsigned long long slot_size = 64;
const unsigned long long first_amap_location = 0x4400;
const unsigned long long amap_span_size = 0x3E000;
const unsigned long long slots_per_span = amap_span_size / slot_size;           // 3968
const unsigned long long amap_own_slots = 512 / slot_size;                      // the AMap page itself
const unsigned long long span_data_size = amap_span_size - 512;                 // 253440, slots 8 to 3967
const unsigned long long slots_per_map_page = 512 / slot_size;                  // 8

const unsigned long long pmap_offset_in_span = 0x200;
const unsigned long long pmap_interval = 8 * amap_span_size;                    // 0x1F0000
const unsigned long long first_fmap_amap = first_amap_location + 128 * amap_span_size;  // 0x1F04400
const unsigned long long fmap_offset_in_span = 0x400;
const unsigned long long fmap_interval = 496 * amap_span_size;                  // 0x7820000
const unsigned long long first_fpmap_location = 0x7C004800;
const unsigned long long fpmap_interval = 31744 * amap_span_size;               // 0x1E0800000

// The span (AMap page number) a location lies in. REQUIRES: location >= 0x4400.
inline unsigned long long span_of_location(unsigned long long location) {
  return (location - first_amap_location) / amap_span_size;
}
inline unsigned long long amap_location_of_span(unsigned long long n) {
  return first_amap_location + n * amap_span_size;
}
// Location of the PMap page in the span of the AMap page at amap, or 0.
inline unsigned long long pmap_location_in_span(unsigned long long amap) {
  return (amap - first_amap_location) % pmap_interval == 0 ? amap + pmap_offset_in_span : 0;
}
inline unsigned long long fmap_location_in_span(unsigned long long amap) {
  return amap >= first_fmap_amap && (amap - first_fmap_amap) % fmap_interval == 0 ? amap + fmap_offset_in_span : 0;
}
inline unsigned long long fpmap_location_in_span(unsigned long long amap) {
  unsigned long long at = amap + (fmap_location_in_span(amap) != 0 ? 0x600 : 0x400);
  return at >= first_fpmap_location && (at - first_fpmap_location) % fpmap_interval == 0 ? at : 0;
}

}  // namespace pstlib
