#pragma once

// A node's data as one run of bytes, for the heap, the table rows and the
// large values kept in subnodes. Offsets are linear: page p, offset o of the
// data is byte p * page capacity + o, which holds because every page but the
// last is full. These are the only calls the lists-and-tables layer makes on
// a node's data tree.

#include <cstddef>
#include <vector>

#include "pst/ndb/node.h"

namespace pstlib {

// The node's id.
unsigned int node_id(const node& n);

// The node's current data length.
std::size_t node_data_size(const node& n);

// The most bytes one page (one external block) holds: 8176 Unicode, 8180 ANSI.
std::size_t node_page_capacity(const node& n);

// How many pages the data spans.
unsigned int node_page_count(const node& n);

// Grows or shrinks the data; new bytes are zero.
void node_data_resize(const node& n, std::size_t size);

// REQUIRES: offset + count <= node_data_size(n).
void node_data_read(const node& n, std::size_t offset, unsigned char* destination, std::size_t count);
void node_data_write(const node& n, std::size_t offset, const unsigned char* source, std::size_t count);

// The whole data.
std::vector<unsigned char> node_data_read_all(const node& n);

// Copies up to count bytes from offset; returns the count copied (0 at or past the end).
std::size_t node_data_read_some(const node& n, std::size_t offset, unsigned char* destination,
                                std::size_t count);

}  // namespace pstlib
