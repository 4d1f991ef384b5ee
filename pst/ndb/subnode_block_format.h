#pragma once

// Building SLBLOCKs and SIBLOCKs from their stored bytes and formatting them
// back (layout in internal_block_layout.h). T is the format's id type:
// unsigned int (ANSI) or unsigned long long (Unicode). cb = header + cEnt x
// entry size. Capacities: SLBLOCK 340 (Unicode) / 681 (ANSI) entries,
// SIBLOCK 510 / 1021.

#include <cstddef>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "pst/ndb/entries.h"
#include "pst/ndb/ndb_fwd.h"
#include "pst/ndb/subnode_block.h"

namespace pstlib {

// The subnode block stored as the cb bytes of data under the BBT entry info:
// an SLBLOCK for cLevel 0, else an SIBLOCK. Raises unexpected_block when the
// data is not a subnode block or its cEnt entries do not fit into cb; a block
// with more entries than its capacity is read whole.
template <typename T>
boost::shared_ptr<subnode_block> build_subnode_block(const boost::shared_ptr<db_context>& db,
                                                     const BBTLEAFENTRY_INFO& info,
                                                     const std::vector<unsigned char>& data);
// The same, requiring a leaf ("psub->level != 0") or a nonleaf block ("psub->level == 1").
template <typename T>
boost::shared_ptr<subnode_leaf_block> build_subnode_leaf_block(const boost::shared_ptr<db_context>& db,
                                                               const BBTLEAFENTRY_INFO& info,
                                                               const std::vector<unsigned char>& data);
template <typename T>
boost::shared_ptr<subnode_nonleaf_block> build_subnode_nonleaf_block(const boost::shared_ptr<db_context>& db,
                                                                     const BBTLEAFENTRY_INFO& info,
                                                                     const std::vector<unsigned char>& data);

// The subnode tree of a node that has none: an SLBLOCK without entries, bid 0.
template <typename T>
boost::shared_ptr<subnode_leaf_block> empty_subnode_leaf_block(const boost::shared_ptr<db_context>& db,
                                                               const BBTLEAFENTRY_INFO& info);

// A new root over split blocks: one entry {first key, id} per child, one level
// above them, touched. REQUIRES: children not empty, each with an entry.
template <typename T>
boost::shared_ptr<subnode_nonleaf_block> new_subnode_nonleaf_block(
    const boost::shared_ptr<db_context>& db, const std::vector<boost::shared_ptr<subnode_block>>& children);

// The stored image of block (nonleaf entries carry the children's current ids).
template <typename T>
std::vector<unsigned char> format_subnode_block(const subnode_block& block);

}  // namespace pstlib
