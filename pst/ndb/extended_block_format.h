#pragma once

// Building XBLOCKs and XXBLOCKs from their stored bytes and formatting them
// back (layout in internal_block_layout.h), and the data-tree geometry of
// both formats. T is the format's id type: unsigned int (ANSI) or unsigned
// long long (Unicode).
//
// Geometry (bytes, children):
//                          Unicode                 ANSI
//  page (external block)   8176                    8180
//  max children            1021                    1019 (not the 2043 that 4-byte ids fit)
//  XBLOCK child, max size  8176, 8347696           8180, 8335420
//  XXBLOCK child, max size 8347696, 1021 x 8347696 8335420, 1019 x 8335420

#include <cstddef>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "pst/ndb/capacities.h"
#include "pst/ndb/entries.h"
#include "pst/ndb/extended_block.h"
#include "pst/ndb/ndb_fwd.h"

namespace pstlib {

template <typename T>
extended_geometry xblock_geometry() {
  return extended_geometry{ndb_capacities<T>::external_block_max_size, 1,
                           static_cast<unsigned int>(ndb_capacities<T>::xblock_max_entries)};
}

template <typename T>
extended_geometry xxblock_geometry() {
  return extended_geometry{ndb_capacities<T>::xblock_max_size,
                           static_cast<unsigned int>(ndb_capacities<T>::xblock_max_entries),
                           static_cast<unsigned int>(ndb_capacities<T>::xblock_max_entries)};
}

// The extended block stored as the cb bytes of data under the BBT entry info.
// Raises unexpected_block when the data is not an XBLOCK or XXBLOCK whose
// stored counts fit: btype 1, cLevel 1 or 2, cEnt ids within cb and at most
// the format's maximum of children.
template <typename T>
boost::shared_ptr<extended_block> build_extended_block(const boost::shared_ptr<db_context>& db,
                                                       const BBTLEAFENTRY_INFO& info,
                                                       const std::vector<unsigned char>& data);

// The stored image of block: btype, cLevel, cEnt, lcbTotal and the current ids
// of its children (loaded children give their own).
template <typename T>
std::vector<unsigned char> format_extended_block(const extended_block& block);

// New data blocks for the database's create operations, all touched.
template <typename T>
boost::shared_ptr<external_block> new_external_block(const boost::shared_ptr<db_context>& db, std::size_t size);
template <typename T>
boost::shared_ptr<extended_block> new_xblock(const boost::shared_ptr<db_context>& db,
                                             const boost::shared_ptr<external_block>& child);
template <typename T>
boost::shared_ptr<extended_block> new_xxblock(const boost::shared_ptr<db_context>& db,
                                              const boost::shared_ptr<extended_block>& child);
// Level 1 up to the XBLOCK maximum, else level 2.
template <typename T>
boost::shared_ptr<extended_block> new_extended_block(const boost::shared_ptr<db_context>& db, std::size_t size);

}  // namespace pstlib
