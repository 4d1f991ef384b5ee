#pragma once

// Capacities the database gives to the blocks and pages it builds (bytes for
// sizes, entries for counts). Each follows from the 8192-byte largest block,
// the 512-byte page and the entry sizes of the format.

#include <cstddef>

#include "pst/ndb/block_trailer.h"

namespace pstlib {

template <typename T>
struct ndb_capacities;

template <>
struct ndb_capacities<unsigned int> {
  static constexpr std::size_t external_block_max_size = block_layout<unsigned int>::max_data_size;  // 8180
  // (8180 - 8) / 4 would allow 2043 ids; [MS-PST] caps an ANSI XBLOCK at 1019.
  static constexpr std::size_t xblock_max_entries = 1019;
  static constexpr std::size_t xblock_max_size = xblock_max_entries * external_block_max_size;  // 8335420
  static constexpr std::size_t slblock_max_entries = 681;   // (8180 - 4) / 12
  static constexpr std::size_t siblock_max_entries = 1021;
  static constexpr std::size_t nbt_leaf_max_entries = 31;   // 496 / 16
  static constexpr std::size_t bbt_leaf_max_entries = 41;   // 496 / 12
  static constexpr std::size_t bt_nonleaf_max_entries = 41; // 496 / 12
};

template <>
struct ndb_capacities<unsigned long long> {
  static constexpr std::size_t external_block_max_size = block_layout<unsigned long long>::max_data_size;  // 8176
  static constexpr std::size_t xblock_max_entries = 1021;  // (8176 - 8) / 8
  static constexpr std::size_t xblock_max_size = xblock_max_entries * external_block_max_size;  // 8347696
  static constexpr std::size_t slblock_max_entries = 340;   // (8176 - 8) / 24
  static constexpr std::size_t siblock_max_entries = 510;   // (8176 - 8) / 16
  static constexpr std::size_t nbt_leaf_max_entries = 15;   // 488 / 32
  static constexpr std::size_t bbt_leaf_max_entries = 20;   // 488 / 24
  static constexpr std::size_t bt_nonleaf_max_entries = 20; // 488 / 24
};

}  // namespace pstlib
