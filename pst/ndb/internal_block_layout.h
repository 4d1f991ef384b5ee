#pragma once

// The data of internal blocks (bid bit 1 set); laid out in the file like every
// block (block_trailer.h). All fields unsigned, little-endian. Never encoded.
//
// XBLOCK / XXBLOCK ([MS-PST] 2.2.2.8.3.2.1, 2.2.2.8.3.2.2):
//  btype 1 @0 (0x01), cLevel 1 @1 (1 or 2), cEnt 2 @2, lcbTotal 4 @4,
//  rgbid @8: cEnt ids of 8 bytes (Unicode) or 4 (ANSI).
//
// SLBLOCK / SIBLOCK ([MS-PST] 2.2.2.8.3.3.1, 2.2.2.8.3.3.2):
//  btype 1 @0 (0x02), cLevel 1 @1 (0 SL, 1 SI), cEnt 2 @2,
//  Unicode: dwPadding 4 @4, rgentries @8;  ANSI: rgentries @4.
//  SLENTRY Unicode 24: nid 4 @0 + 4 zero, bidData 8 @8, bidSub 8 @16
//          ANSI    12: nid 4 @0, bidData 4 @4, bidSub 4 @8
//  SIENTRY Unicode 16: nid 4 @0 + 4 zero, bid 8 @8
//          ANSI     8: nid 4 @0, bid 4 @4

#include <cstddef>

namespace pstlib {

struct internal_block_common_layout {
  static constexpr std::size_t btype = 0;
  static constexpr std::size_t level = 1;
  static constexpr std::size_t entry_count = 2;
  static constexpr std::size_t xblock_total_size = 4;
  static constexpr std::size_t xblock_ids = 8;
};

template <typename T>
struct internal_block_layout;

template <>
struct internal_block_layout<unsigned int> : internal_block_common_layout {
  static constexpr std::size_t xblock_id_size = 4;
  static constexpr std::size_t subnode_entries = 4;
  static constexpr std::size_t slentry_size = 12;
  static constexpr std::size_t slentry_nid = 0, slentry_bid_data = 4, slentry_bid_sub = 8;
  static constexpr std::size_t sientry_size = 8;
  static constexpr std::size_t sientry_nid = 0, sientry_bid = 4;
};

template <>
struct internal_block_layout<unsigned long long> : internal_block_common_layout {
  static constexpr std::size_t xblock_id_size = 8;
  static constexpr std::size_t subnode_entries = 8;
  static constexpr std::size_t slentry_size = 24;
  static constexpr std::size_t slentry_nid = 0, slentry_bid_data = 8, slentry_bid_sub = 16;
  static constexpr std::size_t sientry_size = 16;
  static constexpr std::size_t sientry_nid = 0, sientry_bid = 8;
};

}  // namespace pstlib
