#pragma once

// BTHHEADER ([MS-PST] 2.3.2.1), a heap item of 8 bytes; little-endian.
//   0  1  bType       0xB5
//   1  1  cbKey       key width in bytes
//   2  1  cbEnt       value width in bytes
//   3  1  bIdxLevels  0 when the root is a leaf, else the root's level
//   4  4  hidRoot     the root node's item; 0 for an empty BTH
//
// A leaf is one item of records {key, value}, ascending; a non-leaf of level
// L is one item of records {key, child HID}, each key the smallest of its
// child's subtree when the child was last written.

#include <cstddef>
#include <vector>

#include "pst/ltp/heap.h"
#include "pst/ndb/little_endian.h"

namespace pstlib {
namespace disk {

const unsigned char bth_signature = 0xB5;
const std::size_t bth_header_size = 8;
const std::size_t bth_child_hid_size = 4;

struct bth_header {
  unsigned char type = bth_signature;
  unsigned char key_size = 0;
  unsigned char entry_size = 0;
  unsigned char index_levels = 0;
  unsigned int root = 0;

  static bth_header parse(const std::vector<unsigned char>& bytes) {
    bth_header h;
    h.type = bytes[0];
    h.key_size = bytes[1];
    h.entry_size = bytes[2];
    h.index_levels = bytes[3];
    h.root = read_le<unsigned int>(&bytes[4]);
    return h;
  }
  std::vector<unsigned char> bytes() const {
    std::vector<unsigned char> out(bth_header_size);
    out[0] = type;
    out[1] = key_size;
    out[2] = entry_size;
    out[3] = index_levels;
    write_le<unsigned int>(&out[4], root);
    return out;
  }
};

inline bth_header read_bth_header(const heap_impl& heap, heap_id id) {
  std::vector<unsigned char> bytes(bth_header_size);
  heap.read(bytes, id, 0);
  return bth_header::parse(bytes);
}

inline void write_bth_header(heap_impl& heap, heap_id id, const bth_header& header) {
  heap.write(header.bytes(), id, 0);
}

}  // namespace disk
}  // namespace pstlib
