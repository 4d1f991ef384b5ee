#pragma once

// Widths and limits of the three BTH instances (layout in bth_header.h).
//
//   instance                         cbKey cbEnt leaf rec nonleaf rec  leaf max  nonleaf max
//   property context  (u16 -> prop)    2     6      8         6          447        596
//   ANSI row index    (u32 -> u16)     4     2      6         8          447        447
//   Unicode row index (u32 -> u32)     4     4      8         8          447        447
//
// 447 is the most 8-byte records and 596 the most 6-byte records in one
// 3580-byte heap item; the ANSI row index keeps 447 in its leaves too.

#include <cstddef>

#include "pst/ltp/prop_entry.h"
#include "pst/ndb/little_endian.h"

namespace pstlib {

template <typename K, typename V>
struct bth_traits;

// A child at this many entries is full and gets a new sibling instead.
const unsigned int bth_child_full = 447;

template <>
struct bth_traits<unsigned short, disk::prop_entry> {
  static const std::size_t key_size = 2;
  static const std::size_t value_size = 6;
  static const unsigned int leaf_max = 447;
  static const unsigned int nonleaf_max = 596;
  static void write_value(unsigned char* out, const disk::prop_entry& v) {
    write_le<unsigned short>(out, v.type);
    write_le<unsigned int>(out + 2, v.hnid);
  }
  static disk::prop_entry read_value(const unsigned char* in) {
    disk::prop_entry v;
    v.type = read_le<unsigned short>(in);
    v.hnid = read_le<unsigned int>(in + 2);
    return v;
  }
};

template <>
struct bth_traits<unsigned int, unsigned short> {
  static const std::size_t key_size = 4;
  static const std::size_t value_size = 2;
  static const unsigned int leaf_max = 447;
  static const unsigned int nonleaf_max = 447;
  static void write_value(unsigned char* out, unsigned short v) { write_le<unsigned short>(out, v); }
  static unsigned short read_value(const unsigned char* in) { return read_le<unsigned short>(in); }
};

template <>
struct bth_traits<unsigned int, unsigned int> {
  static const std::size_t key_size = 4;
  static const std::size_t value_size = 4;
  static const unsigned int leaf_max = 447;
  static const unsigned int nonleaf_max = 447;
  static void write_value(unsigned char* out, unsigned int v) { write_le<unsigned int>(out, v); }
  static unsigned int read_value(const unsigned char* in) { return read_le<unsigned int>(in); }
};

}  // namespace pstlib
