// Block reads (pending blocks first, then the file) and the creation of new blocks.

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include "pst/ndb/capacities.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/encoding.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/extended_block.h"
#include "pst/ndb/extended_block_format.h"
#include "pst/ndb/external_block.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/internal_block_layout.h"
#include "pst/ndb/subnode_block.h"
#include "pst/ndb/subnode_block_format.h"

namespace pstlib {

namespace {
// Turns a bid or a BBT entry into a block object, and forwards the making of new blocks to the
// format code. A read by id looks up the entry and passes it to the read of the same kind, which
// fetches the raw unit, cuts it to its data and builds the object. The general data and subnode
// reads search the pending maps first, under the context mutex. A block of the wrong kind is
// reported as unexpected_block, which read_block relies on to choose between data and subnode
// blocks.
typedef boost::lock_guard<boost::recursive_mutex> context_lock;

// The cb data bytes of a unit read_raw_block returned.
std::vector<unsigned char> block_data(const std::vector<unsigned char>& unit, unsigned short cb) {
  // The unit must hold at least cb bytes, as the iterators are not checked. With cb 100 the copy
  // is bytes 0 to 99 and the rest of the unit is dropped; with cb 0 it is empty.
  return std::vector<unsigned char>(unit.begin(), unit.begin() + cb);
}
}  // namespace

template <typename T>
boost::shared_ptr<block> database_impl<T>::read_block_by_id(const shared_db_ptr& context, unsigned long long bid) {
  // The entry comes from this database's own lookup, while context is only passed on for the block
  // that gets built.
  return read_block(context, lookup_block_info(bid));
}

template <typename T>
boost::shared_ptr<data_block> database_impl<T>::read_data_block_by_id(const shared_db_ptr& context, unsigned long long bid) {
  return read_data_block(context, lookup_block_info(bid));
}

template <typename T>
boost::shared_ptr<extended_block> database_impl<T>::read_extended_block_by_id(const shared_db_ptr& context,
                                                                               unsigned long long bid) {
  return read_extended_block(context, lookup_block_info(bid));
}

template <typename T>
boost::shared_ptr<external_block> database_impl<T>::read_external_block_by_id(const shared_db_ptr& context,
                                                                               unsigned long long bid) {
  return read_external_block(context, lookup_block_info(bid));
}

template <typename T>
boost::shared_ptr<subnode_block> database_impl<T>::read_subnode_block_by_id(const shared_db_ptr& context,
                                                                             unsigned long long bid) {
  // The empty block for bid 0 is made in read_subnode_block, after this lookup, so it is reached
  // only if the lookup returns an entry for 0.
  return read_subnode_block(context, lookup_block_info(bid));
}

template <typename T>
boost::shared_ptr<subnode_leaf_block> database_impl<T>::read_subnode_leaf_block_by_id(const shared_db_ptr& context,
                                                                                       unsigned long long bid) {
  return read_subnode_leaf_block(context, lookup_block_info(bid));
}

template <typename T>
boost::shared_ptr<subnode_nonleaf_block> database_impl<T>::read_subnode_nonleaf_block_by_id(const shared_db_ptr& context,
                                                                                             unsigned long long bid) {
  return read_subnode_nonleaf_block(context, lookup_block_info(bid));
}

// A subnode block carries the internal bit and btype 2, so it fails the data
// read with "extended block expected" and is then read as a subnode block.
template <typename T>
boost::shared_ptr<block> database_impl<T>::read_block(const shared_db_ptr& context, const BBTLEAFENTRY_INFO& bi) {
  // Only unexpected_block leads to the second attempt; other failures, such as a damaged unit
  // reported by the raw read, go straight to the caller. A subnode block with a nonzero cb that is
  // not pending passes through read_raw_block twice on this path.
  try {
    return read_data_block(context, bi);
  } catch (const unexpected_block&) {
    return read_subnode_block(context, bi);
  }
}

// Finds the kind of a data block from its bid and, for internal bids, from its type byte. A
// pending block is returned as the shared object itself, with context unused, so changes made to
// it are seen by every holder. Bid 0 has no bits set, so it goes on to read_external_block and
// comes back empty.
template <typename T>
boost::shared_ptr<data_block> database_impl<T>::read_data_block(const shared_db_ptr& context, const BBTLEAFENTRY_INFO& bi) {
  {
    // The inner scope drops this lock before the file is read. The returned pointer is copied
    // while the lock is still held, so the block stays alive even if a commit clears the map
    // straight after.
    context_lock lock(m_context_mutex);
    // The bid goes through bid_lookup_key, as it does for searches in the BBT. A miss for a block
    // that is still queued would send the read to a place not yet written.
    pending_data_block_map::const_iterator pending = m_pending_data_blocks.find(bid_lookup_key(bi.ref.bid));
    if (pending != m_pending_data_blocks.end()) return pending->second;
  }
  if (bid_is_internal(bi.ref.bid)) {
    // Only btype tells an extended block from a subnode block. The unit is
    // read whole, with its trailer checks, so that a damaged location is
    // reported as such rather than as a short read.
    if (bi.cb == 0) throw unexpected_block("extended block expected");
    std::vector<unsigned char> unit = read_raw_block(bi);
    // The test on cb above comes first because a block without data has no type byte of its own at
    // this offset. Both cases throw the type that read_block catches.
    if (unit[internal_block_common_layout::btype] != block_type_extended) throw unexpected_block("extended block expected");
    return build_extended_block<T>(context, bi, block_data(unit, bi.cb));
  }
  return read_external_block(context, bi);
}

// For callers that need an extended block and nothing else. An external bid is refused before the
// file is touched; the bytes then go to build_extended_block without the btype test made in
// read_data_block. The pending map is not searched here.
template <typename T>
boost::shared_ptr<extended_block> database_impl<T>::read_extended_block(const shared_db_ptr& context,
                                                                         const BBTLEAFENTRY_INFO& bi) {
  if (!bid_is_internal(bi.ref.bid)) throw unexpected_block("internal bid expected");
  return build_extended_block<T>(context, bi, block_data(read_raw_block(bi), bi.cb));
}

template <typename T>
boost::shared_ptr<external_block> database_impl<T>::read_external_block(const shared_db_ptr& context,
                                                                         const BBTLEAFENTRY_INFO& bi) {
  const std::size_t max_size = ndb_capacities<T>::external_block_max_size;
  // Bid 0 stands for no data, so an empty block is returned without a read. It gets the same size
  // limit as a block from the file.
  if (bi.ref.bid == 0) return boost::make_shared<external_block>(context, bi, max_size, std::vector<unsigned char>());
  // Internal blocks are written without encoding, so running one through the decoding below would
  // garble it.
  if (bid_is_internal(bi.ref.bid)) throw unexpected_block("External BID expected");
  std::vector<unsigned char> data = block_data(read_raw_block(bi), bi.cb);
  // Decodes in place, on the copy already cut to cb bytes, so that nothing after the data is
  // touched. The bid is an input to the decoding and must be the one the block was written under.
  decode_block_data(m_io.header().crypt(), bi.ref.bid, data.data(), data.size());
  return boost::make_shared<external_block>(context, bi, max_size, data);
}

// Returns a leaf or a nonleaf block through the common base, for callers that do not know the
// level beforehand.
template <typename T>
boost::shared_ptr<subnode_block> database_impl<T>::read_subnode_block(const shared_db_ptr& context,
                                                                       const BBTLEAFENTRY_INFO& bi) {
  // A node without subnodes has bid 0 here; the empty leaf lets callers treat it like any other
  // subnode tree.
  if (bi.ref.bid == 0) return empty_subnode_leaf_block<T>(context, bi);
  {
    context_lock lock(m_context_mutex);
    pending_subnode_block_map::const_iterator pending = m_pending_subnode_blocks.find(bid_lookup_key(bi.ref.bid));
    // Same pattern as in read_data_block: the pointer is copied under the lock, and the lock is
    // released before any file read.
    if (pending != m_pending_subnode_blocks.end()) return pending->second;
  }
  return build_subnode_block<T>(context, bi, block_data(read_raw_block(bi), bi.cb));
}

// For callers that already know the level. It goes directly to the raw read, without the bid 0 and
// pending cases of read_subnode_block.
template <typename T>
boost::shared_ptr<subnode_leaf_block> database_impl<T>::read_subnode_leaf_block(const shared_db_ptr& context,
                                                                                 const BBTLEAFENTRY_INFO& bi) {
  // The unit is passed uncut, because the member called here takes the cb bytes itself.
  return build_subnode_leaf_block(context, bi, read_raw_block(bi));
}

template <typename T>
boost::shared_ptr<subnode_nonleaf_block> database_impl<T>::read_subnode_nonleaf_block(const shared_db_ptr& context,
                                                                                       const BBTLEAFENTRY_INFO& bi) {
  return build_subnode_nonleaf_block(context, bi, read_raw_block(bi));
}

// Separate from the read, so that a unit already in memory can be built into a block without
// fetching it again. The raw argument is the whole unit, not data already cut.
template <typename T>
boost::shared_ptr<subnode_leaf_block> database_impl<T>::build_subnode_leaf_block(const shared_db_ptr& context,
                                                                                  const BBTLEAFENTRY_INFO& bi,
                                                                                  const std::vector<unsigned char>& raw) {
  // The pstlib qualifier is needed: inside the class the bare name finds this member, which hides
  // the namespace function of the same name.
  return pstlib::build_subnode_leaf_block<T>(context, bi, block_data(raw, bi.cb));
}

template <typename T>
boost::shared_ptr<subnode_nonleaf_block> database_impl<T>::build_subnode_nonleaf_block(
    const shared_db_ptr& context, const BBTLEAFENTRY_INFO& bi, const std::vector<unsigned char>& raw) {
  return pstlib::build_subnode_nonleaf_block<T>(context, bi, block_data(raw, bi.cb));
}

// This member neither places nor queues the block; write_data_block does both when it is given a
// block whose location is 0.
template <typename T>
boost::shared_ptr<external_block> database_impl<T>::create_external_block(const shared_db_ptr& context, std::size_t size) {
  return new_external_block<T>(context, size);
}

template <typename T>
boost::shared_ptr<extended_block> database_impl<T>::create_xblock(const shared_db_ptr& context,
                                                                   const boost::shared_ptr<external_block>& child) {
  return new_xblock<T>(context, child);
}

// In the PST format an XXBLOCK lists XBLOCKs, so child has to be an XBLOCK. The parameter type
// does not enforce this, since extended_block stands for both levels.
template <typename T>
boost::shared_ptr<extended_block> database_impl<T>::create_xxblock(const shared_db_ptr& context,
                                                                    const boost::shared_ptr<extended_block>& child) {
  return new_xxblock<T>(context, child);
}

// Starts from a total size instead of a first child; the choice of structure for that size is made
// in new_extended_block.
template <typename T>
boost::shared_ptr<extended_block> database_impl<T>::create_extended_block(const shared_db_ptr& context, std::size_t size) {
  return new_extended_block<T>(context, size);
}

template <typename T>
boost::shared_ptr<subnode_nonleaf_block> database_impl<T>::create_subnode_nonleaf_block(
    const std::vector<boost::shared_ptr<subnode_block>>& children) {
  // There is no context parameter, so the new block is tied to this database. shared_from_this
  // requires that the database is already owned by a shared_ptr.
  return new_subnode_nonleaf_block<T>(shared_from_this(), children);
}

// Each member defined above needs its line here with a matching signature, as the template bodies
// are not visible to other source files.
#define PSTLIB_INSTANTIATE(T)                                                                                              \
  template boost::shared_ptr<block> database_impl<T>::read_block_by_id(const shared_db_ptr&, unsigned long long);          \
  template boost::shared_ptr<data_block> database_impl<T>::read_data_block_by_id(const shared_db_ptr&, unsigned long long); \
  template boost::shared_ptr<extended_block> database_impl<T>::read_extended_block_by_id(const shared_db_ptr&,             \
                                                                                          unsigned long long);             \
  template boost::shared_ptr<external_block> database_impl<T>::read_external_block_by_id(const shared_db_ptr&,             \
                                                                                          unsigned long long);             \
  template boost::shared_ptr<subnode_block> database_impl<T>::read_subnode_block_by_id(const shared_db_ptr&,               \
                                                                                        unsigned long long);               \
  template boost::shared_ptr<subnode_leaf_block> database_impl<T>::read_subnode_leaf_block_by_id(const shared_db_ptr&,     \
                                                                                                  unsigned long long);     \
  template boost::shared_ptr<subnode_nonleaf_block> database_impl<T>::read_subnode_nonleaf_block_by_id(                    \
      const shared_db_ptr&, unsigned long long);                                                                           \
  template boost::shared_ptr<block> database_impl<T>::read_block(const shared_db_ptr&, const BBTLEAFENTRY_INFO&);          \
  template boost::shared_ptr<data_block> database_impl<T>::read_data_block(const shared_db_ptr&, const BBTLEAFENTRY_INFO&); \
  template boost::shared_ptr<extended_block> database_impl<T>::read_extended_block(const shared_db_ptr&,                   \
                                                                                    const BBTLEAFENTRY_INFO&);             \
  template boost::shared_ptr<external_block> database_impl<T>::read_external_block(const shared_db_ptr&,                   \
                                                                                    const BBTLEAFENTRY_INFO&);             \
  template boost::shared_ptr<subnode_block> database_impl<T>::read_subnode_block(const shared_db_ptr&,                     \
                                                                                  const BBTLEAFENTRY_INFO&);               \
  template boost::shared_ptr<subnode_leaf_block> database_impl<T>::read_subnode_leaf_block(const shared_db_ptr&,           \
                                                                                            const BBTLEAFENTRY_INFO&);     \
  template boost::shared_ptr<subnode_nonleaf_block> database_impl<T>::read_subnode_nonleaf_block(                          \
      const shared_db_ptr&, const BBTLEAFENTRY_INFO&);                                                                     \
  template boost::shared_ptr<subnode_leaf_block> database_impl<T>::build_subnode_leaf_block(                               \
      const shared_db_ptr&, const BBTLEAFENTRY_INFO&, const std::vector<unsigned char>&);                                  \
  template boost::shared_ptr<subnode_nonleaf_block> database_impl<T>::build_subnode_nonleaf_block(                         \
      const shared_db_ptr&, const BBTLEAFENTRY_INFO&, const std::vector<unsigned char>&);                                  \
  template boost::shared_ptr<external_block> database_impl<T>::create_external_block(const shared_db_ptr&, std::size_t);   \
  template boost::shared_ptr<extended_block> database_impl<T>::create_xblock(const shared_db_ptr&,                         \
                                                                              const boost::shared_ptr<external_block>&);   \
  template boost::shared_ptr<extended_block> database_impl<T>::create_xxblock(const shared_db_ptr&,                        \
                                                                               const boost::shared_ptr<extended_block>&);  \
  template boost::shared_ptr<extended_block> database_impl<T>::create_extended_block(const shared_db_ptr&, std::size_t);   \
  template boost::shared_ptr<subnode_nonleaf_block> database_impl<T>::create_subnode_nonleaf_block(                        \
      const std::vector<boost::shared_ptr<subnode_block>>&);

// These are the two widths of T provided for; a database_impl of another type would find no
// definitions to link against.
PSTLIB_INSTANTIATE(unsigned int)
PSTLIB_INSTANTIATE(unsigned long long)
#undef PSTLIB_INSTANTIATE

}  // namespace pstlib
