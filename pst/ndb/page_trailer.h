#pragma once

// A 512-byte page ([MS-PST] 2.2.2.7.1 PAGETRAILER), offsets within the page:
//
//  field                  ANSI off,size   Unicode off,size
//  page data                0, 500          0, 496
//  ptype                  500, 1          496, 1
//  ptypeRepeat            501, 1          497, 1
//  wSig                   502, 2          498, 2
//  bid                    504, 4          504, 8
//  dwCRC (of page data)   508, 4          500, 4
//
// wSig is compute_signature(ib, bid) for B-tree pages and 0 for map pages;
// dwCRC is written on every page but never verified when reading.

#include <cstddef>

namespace pstlib {

const std::size_t page_size = 512;
const unsigned long long page_alignment_mask = page_size - 1;

enum page_type : unsigned char {
  page_type_bbt = 0x80,
  page_type_nbt = 0x81,
  page_type_fmap = 0x82,
  page_type_pmap = 0x83,
  page_type_amap = 0x84,
  page_type_fpmap = 0x85,
  page_type_dlist = 0x86
};

template <typename T>
struct page_layout;

template <>
struct page_layout<unsigned int> {
  static constexpr std::size_t data_size = 500;
  static constexpr std::size_t ptype = 500;
  static constexpr std::size_t ptype_repeat = 501;
  static constexpr std::size_t signature = 502;
  static constexpr std::size_t bid = 504;
  static constexpr std::size_t crc = 508;
  // AMap, PMap, FMap and FPMap data start with 4 zero bytes (dwPadding).
  static constexpr std::size_t map_padding = 4;
};

template <>
struct page_layout<unsigned long long> {
  static constexpr std::size_t data_size = 496;
  static constexpr std::size_t ptype = 496;
  static constexpr std::size_t ptype_repeat = 497;
  static constexpr std::size_t signature = 498;
  static constexpr std::size_t bid = 504;
  static constexpr std::size_t crc = 500;
  static constexpr std::size_t map_padding = 0;
};

// The bitmap or constant table of an AMap, PMap, FMap or FPMap page.
const std::size_t map_page_table_size = 496;

}  // namespace pstlib
