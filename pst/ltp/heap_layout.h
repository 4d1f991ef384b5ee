#pragma once

// On-disk layout of the heap-on-node ([MS-PST] 2.3.1); little-endian.
//
// A node's data is a sequence of pages (one external block each). Every page
// but the last holds exactly the page capacity (8176 Unicode, 8180 ANSI); the
// last one ends right after its page map.
//
//   page 0                    HNHDR (12 bytes)
//     0  2  ibHnpm            offset of the page map
//     2  1  bSig              0xEC
//     3  1  bClientSig        0xBC property context, 0x7C table context
//     4  4  hidUserRoot       the client's root item, 0 while none
//     8  4  rgbFillLevel      fill levels of pages 0..7, a nibble each
//   pages 8, 136, 264, ...    HNBITMAPHDR (66 bytes)
//     0  2  ibHnpm
//     2 64  rgbFillLevel      fill levels of this page and the 127 after it
//   every other page          HNPAGEHDR (2 bytes): ibHnpm
//
//   HNPAGEMAP at ibHnpm (always even):
//     0  2  cAlloc            items in the page
//     2  2  cFree             0 in every page we write
//     4  2*(cAlloc+1) rgibAlloc  item i (from 1) spans rgibAlloc[i-1]..rgibAlloc[i]
//
// Items are contiguous from rgibAlloc[0]; at most one pad byte follows before
// the page map. A page's used length is ibHnpm + 4 + 2 * (cAlloc + 1).
//
// HID ([MS-PST] 2.3.1.1): bits 0-4 type (0), bits 5-15 index from 1, bits
// 16-31 page: (index << 5) | (page << 16). An HNID whose low 5 bits are not 0
// is the NID of a subnode instead.

#include <cstddef>

namespace pstlib {
namespace disk {

const unsigned char heap_signature = 0xEC;
const unsigned char heap_client_property_context = 0xBC;
const unsigned char heap_client_table_context = 0x7C;

const std::size_t heap_header_size = 12;         // HNHDR
const std::size_t heap_page_header_size = 2;     // HNPAGEHDR
const std::size_t heap_bitmap_header_size = 66;  // HNBITMAPHDR: ibHnpm + 64 fill bytes
const std::size_t heap_fill_bytes_in_header = 4;
const std::size_t heap_fill_bytes_in_bitmap = 64;
const std::size_t heap_page_map_fixed_size = 4;  // cAlloc + cFree

const std::size_t heap_header_sig_offset = 2;
const std::size_t heap_header_client_sig_offset = 3;
const std::size_t heap_header_user_root_offset = 4;
const std::size_t heap_header_fill_offset = 8;
const std::size_t heap_bitmap_fill_offset = 2;

// Bitmap pages sit at 8, 136, 264, ...: one every 128 pages from page 8.
const unsigned int heap_first_bitmap_page = 8;
const unsigned int heap_pages_per_bitmap = 128;

// The largest item; the clients keep values of at most one byte less in the
// heap and larger ones in subnodes.
const std::size_t heap_max_item_size = 3580;
const std::size_t heap_max_inline_value = 3579;

// The 11-bit index of a HID names at most 2047 items in one page.
const unsigned int heap_max_items_per_page = 2047;

const unsigned int hid_index_shift = 5;
const unsigned int hid_page_shift = 16;
const unsigned int hnid_type_mask = 0x1F;

inline unsigned int make_hid(unsigned int page, unsigned int index) {
  return (index << hid_index_shift) | (page << hid_page_shift);
}
inline unsigned int hid_page(unsigned int hid) { return hid >> hid_page_shift; }
inline unsigned int hid_index(unsigned int hid) { return (hid >> hid_index_shift) & 0x7FF; }
inline bool hnid_is_hid(unsigned int hnid) { return (hnid & hnid_type_mask) == 0; }

inline bool is_bitmap_page(unsigned int page) {
  return page >= heap_first_bitmap_page && (page - heap_first_bitmap_page) % heap_pages_per_bitmap == 0;
}
inline std::size_t page_header_size(unsigned int page) {
  if (page == 0) return heap_header_size;
  return is_bitmap_page(page) ? heap_bitmap_header_size : heap_page_header_size;
}

// FILL_LEVEL: the lowest free byte count of each of the 16 levels. A page of
// level l has at least heap_fill_level_floor[l] bytes free.
const std::size_t heap_fill_level_floor[16] = {3584, 2560, 2048, 1792, 1536, 1280, 1024, 768,
                                               512,  256,  128,  64,   32,   16,   8,    0};
const unsigned char heap_fill_level_full = 15;

inline unsigned char fill_level_for_free_space(std::size_t free_bytes) {
  for (unsigned char level = 0; level < heap_fill_level_full; ++level)
    if (free_bytes >= heap_fill_level_floor[level]) return level;
  return heap_fill_level_full;
}

}  // namespace disk
}  // namespace pstlib
