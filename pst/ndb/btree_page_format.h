#pragma once

// Building NBT and BBT pages from their raw 512-byte images and formatting
// them back; the layout is in btree_page_layout.h. T is the format's on-disk
// id type: unsigned int (ANSI) or unsigned long long (Unicode). ANSI ids and
// offsets are zero-extended when read and truncated when written.

#include <cstddef>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "pst/ndb/btree_page.h"
#include "pst/ndb/btree_page_layout.h"
#include "pst/ndb/ndb_fwd.h"

namespace pstlib {

// The cLevel byte of a raw page. REQUIRES: raw holds a whole page.
template <typename T>
unsigned char btpage_level(const std::vector<unsigned char>& raw) {
  return raw[btree_page_layout<T>::level];
}

// Pages built from a raw 512-byte page read at ref: cEnt entries from offset 0,
// clean, capacity from the format. A cEnt that does not fit into rgentries, or
// a buffer shorter than a page, raises unexpected_page.
template <typename T>
boost::shared_ptr<nbt_leaf_page> build_nbt_leaf_page(const boost::shared_ptr<db_context>& db, const BREF& ref,
                                                     const std::vector<unsigned char>& raw);
template <typename T>
boost::shared_ptr<bbt_leaf_page> build_bbt_leaf_page(const boost::shared_ptr<db_context>& db, const BREF& ref,
                                                     const std::vector<unsigned char>& raw);
template <typename T>
boost::shared_ptr<nbt_nonleaf_page> build_nbt_nonleaf_page(const boost::shared_ptr<db_context>& db, const BREF& ref,
                                                           const std::vector<unsigned char>& raw);
template <typename T>
boost::shared_ptr<bbt_nonleaf_page> build_bbt_nonleaf_page(const boost::shared_ptr<db_context>& db, const BREF& ref,
                                                           const std::vector<unsigned char>& raw);

// Fills the BTPAGE fields of a page image (bytes 0 up to the trailer): the
// entries packed from 0, zero after them and in dwPadding, cEnt, cEntMax (low
// byte of the capacity), cbEnt and cLevel. The trailer bytes are left alone.
// REQUIRES: image.size() == 512 and the page holds no more entries than fit.
template <typename T>
void format_btpage(const nbt_leaf_page& page, std::vector<unsigned char>& image);
template <typename T>
void format_btpage(const bbt_leaf_page& page, std::vector<unsigned char>& image);
template <typename T>
void format_btpage(const nbt_nonleaf_page& page, std::vector<unsigned char>& image);
template <typename T>
void format_btpage(const bbt_nonleaf_page& page, std::vector<unsigned char>& image);

}  // namespace pstlib
