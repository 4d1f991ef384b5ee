#pragma once

// [MS-PST] 2.2.2.7.7 BTPAGE, the page data of an NBT or BBT page (the page
// trailer follows, see page_trailer.h). All fields unsigned, little-endian.
//
//  field        Unicode off,size   ANSI off,size
//  rgentries      0, 488             0, 496
//  cEnt         488, 1             496, 1
//  cEntMax      489, 1             497, 1
//  cbEnt        490, 1             498, 1
//  cLevel       491, 1             499, 1      0 = leaf
//  dwPadding    492, 4              -
//
// Entries, offsets within the entry:
//  BTENTRY (nonleaf)  Unicode 24: btkey 8 @0 (NBT: nid in the low 4), bid 8 @8, ib 8 @16
//                     ANSI    12: btkey 4 @0, bid 4 @4, ib 4 @8
//  BBTENTRY           Unicode 24: bid 8 @0, ib 8 @8, cb 2 @16, cRef 2 @18, 4 zero @20
//                     ANSI    12: bid 4 @0, ib 4 @4, cb 2 @8, cRef 2 @10
//  NBTENTRY           Unicode 32: nid 4 @0 + 4 zero, bidData 8 @8, bidSub 8 @16, nidParent 4 @24, 4 zero @28
//                     ANSI    16: nid 4 @0, bidData 4 @4, bidSub 4 @8, nidParent 4 @12

#include <cstddef>

namespace pstlib {

template <typename T>
struct btree_page_layout;

template <>
struct btree_page_layout<unsigned int> {
  static constexpr std::size_t entries_size = 496;
  static constexpr std::size_t entry_count = 496;
  static constexpr std::size_t entry_count_max = 497;
  static constexpr std::size_t entry_size = 498;
  static constexpr std::size_t level = 499;

  static constexpr std::size_t nonleaf_entry_size = 12;
  static constexpr std::size_t nonleaf_key = 0, nonleaf_bid = 4, nonleaf_ib = 8;
  static constexpr std::size_t bbt_entry_size = 12;
  static constexpr std::size_t bbt_bid = 0, bbt_ib = 4, bbt_cb = 8, bbt_cref = 10;
  static constexpr std::size_t nbt_entry_size = 16;
  static constexpr std::size_t nbt_nid = 0, nbt_bid_data = 4, nbt_bid_sub = 8, nbt_nid_parent = 12;
};

template <>
struct btree_page_layout<unsigned long long> {
  static constexpr std::size_t entries_size = 488;
  static constexpr std::size_t entry_count = 488;
  static constexpr std::size_t entry_count_max = 489;
  static constexpr std::size_t entry_size = 490;
  static constexpr std::size_t level = 491;

  static constexpr std::size_t nonleaf_entry_size = 24;
  static constexpr std::size_t nonleaf_key = 0, nonleaf_bid = 8, nonleaf_ib = 16;
  static constexpr std::size_t bbt_entry_size = 24;
  static constexpr std::size_t bbt_bid = 0, bbt_ib = 8, bbt_cb = 16, bbt_cref = 18;
  static constexpr std::size_t nbt_entry_size = 32;
  static constexpr std::size_t nbt_nid = 0, nbt_bid_data = 8, nbt_bid_sub = 16, nbt_nid_parent = 24;
};

}  // namespace pstlib
