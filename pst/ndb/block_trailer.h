#pragma once

// A block on disk ([MS-PST] 2.2.2.8.1 BLOCKTRAILER): cb data bytes, zero
// bytes, then the trailer at the very end of a unit whose size is cb plus the
// trailer rounded up to a multiple of 64. Offsets from the end of the unit:
//
//  field                       ANSI          Unicode
//  cb (u16)                    end - 12      end - 16
//  wSig (u16)                  end - 10      end - 14
//  dwCRC (u32, of the cb data) end - 4       end - 12
//  bid                         end - 8, 4    end - 8, 8

#include <cstddef>

namespace pstlib {

const std::size_t block_alignment = 64;

template <typename T>
struct block_layout;

template <>
struct block_layout<unsigned int> {
  static constexpr std::size_t trailer_size = 12;  // cb 2 + wSig 2 + bid 4 + dwCRC 4
  static constexpr std::size_t cb_from_end = 12;
  static constexpr std::size_t signature_from_end = 10;
  static constexpr std::size_t bid_from_end = 8;
  static constexpr std::size_t crc_from_end = 4;
  static constexpr std::size_t max_data_size = 8180;  // 8192 - trailer
};

template <>
struct block_layout<unsigned long long> {
  static constexpr std::size_t trailer_size = 16;  // cb 2 + wSig 2 + dwCRC 4 + bid 8
  static constexpr std::size_t cb_from_end = 16;
  static constexpr std::size_t signature_from_end = 14;
  static constexpr std::size_t crc_from_end = 12;
  static constexpr std::size_t bid_from_end = 8;
  static constexpr std::size_t max_data_size = 8176;
};

// Bytes a block of cb data bytes occupies on disk.
template <typename T>
unsigned long long block_disk_size(unsigned long long cb) {
  return (cb + block_layout<T>::trailer_size + block_alignment - 1) & ~static_cast<unsigned long long>(block_alignment - 1);
}

// btype, the first byte of an internal block.
enum block_type : unsigned char { block_type_extended = 0x01, block_type_subnode = 0x02 };

}  // namespace pstlib
