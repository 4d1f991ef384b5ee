/*
 * Turns stored subnode blocks into leaf or nonleaf block objects and formats such objects back
 * into bytes. On reading, stored_level decides which parser may run, and checked_entry_count
 * confirms the type and the entry count before any entry is read. Parsing and formatting use the
 * same layout constants, so a change to one side needs the matching change on the other. The
 * functions keep no state; the database context is only passed on to the blocks they create.
 */
#include "pst/ndb/subnode_block_format.h"

#include <algorithm>

#include <boost/make_shared.hpp>

#include "pst/ndb/block_trailer.h"
#include "pst/ndb/capacities.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/internal_block_layout.h"
#include "pst/ndb/little_endian.h"

namespace pstlib {

namespace {

// The entry count after checking that the data is a subnode block whose
// entries fit into its stored size.
template <typename T>
std::size_t checked_entry_count(const BBTLEAFENTRY_INFO& info, const std::vector<unsigned char>& data,
                                std::size_t entry_size) {
  typedef internal_block_layout<T> layout;
  // Takes the smaller of the two sizes, so that neither a recorded size beyond the buffer nor
  // surplus bytes in the buffer widen what may be read: info.cb 100 with 80 bytes of data gives
  // 80.
  const std::size_t cb = std::min<std::size_t>(info.cb, data.size());
  if (cb < layout::subnode_entries || data[layout::btype] != block_type_subnode)
    throw unexpected_block("subnode block expected");
  const std::size_t count = read_le<unsigned short>(&data[layout::entry_count]);
  // Bytes after the last entry are accepted; only a count that needs more than cb is refused. The
  // count comes from 16 bits, so it is at most 65535 before the multiplication in std::size_t.
  if (layout::subnode_entries + count * entry_size > cb) throw unexpected_block("nonsensical subnode block entry count");
  return count;
}

// A zero count needs no special case: the loop is skipped, no entry address is formed, and the
// result is a leaf without entries. Level 0 is established by the callers and not tested again
// here.
template <typename T>
boost::shared_ptr<subnode_leaf_block> parse_leaf(const boost::shared_ptr<db_context>& db,
                                                 const BBTLEAFENTRY_INFO& info,
                                                 const std::vector<unsigned char>& data) {
  typedef internal_block_layout<T> layout;
  const std::size_t count = checked_entry_count<T>(info, data, layout::slentry_size);
  std::vector<subnode_leaf_block::entry_type> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* at = &data[layout::subnode_entries + i * layout::slentry_size];
    SLENTRY_INFO& entry = entries[i].second;
    // The field is as wide as T but only its low 32 bits are kept, so with an 8-byte T a stored
    // 0x100000021 becomes 0x21.
    entry.nid = static_cast<unsigned int>(read_le<T>(at + layout::slentry_nid));
    entry.bidData = read_le<T>(at + layout::slentry_bid_data);
    entry.bidSub = read_le<T>(at + layout::slentry_bid_sub);
    // format_subnode_block writes entry.nid and not this key, so the two have to stay equal.
    entries[i].first = entry.nid;
  }
  return boost::make_shared<subnode_leaf_block>(db, info, entries, std::size_t(ndb_capacities<T>::slblock_max_entries));
}

template <typename T>
boost::shared_ptr<subnode_nonleaf_block> parse_nonleaf(const boost::shared_ptr<db_context>& db,
                                                       const BBTLEAFENTRY_INFO& info,
                                                       const std::vector<unsigned char>& data) {
  typedef internal_block_layout<T> layout;
  const std::size_t count = checked_entry_count<T>(info, data, layout::sientry_size);
  // Every descent goes through some child: an SIBLOCK names at least one.
  if (count == 0) throw unexpected_block("subnode nonleaf block without entries");
  std::vector<subnode_nonleaf_entry> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* at = &data[layout::subnode_entries + i * layout::sientry_size];
    entries[i].key = static_cast<unsigned int>(read_le<T>(at + layout::sientry_nid));
    entries[i].bid = read_le<T>(at + layout::sientry_bid);
  }
  return boost::make_shared<subnode_nonleaf_block>(db, info, data[layout::level], entries,
                                                   std::size_t(ndb_capacities<T>::siblock_max_entries));
}

// Has its own size test because it runs before checked_entry_count. It does not look at the block
// type, so data of another type can get a level from here, but both parsers then refuse it.
template <typename T>
unsigned char stored_level(const BBTLEAFENTRY_INFO& info, const std::vector<unsigned char>& data) {
  if (std::min<std::size_t>(info.cb, data.size()) < internal_block_layout<T>::subnode_entries)
    throw unexpected_block("subnode block expected");
  return data[internal_block_layout<T>::level];
}

}  // namespace

// Any nonzero level selects the nonleaf parser, so levels 1 and 2 are read alike and the stored
// value is handed to the block.
template <typename T>
boost::shared_ptr<subnode_block> build_subnode_block(const boost::shared_ptr<db_context>& db,
                                                     const BBTLEAFENTRY_INFO& info,
                                                     const std::vector<unsigned char>& data) {
  if (stored_level<T>(info, data) != 0) return parse_nonleaf<T>(db, info, data);
  return parse_leaf<T>(db, info, data);
}

template <typename T>
boost::shared_ptr<subnode_leaf_block> build_subnode_leaf_block(const boost::shared_ptr<db_context>& db,
                                                               const BBTLEAFENTRY_INFO& info,
                                                               const std::vector<unsigned char>& data) {
  if (stored_level<T>(info, data) != 0) throw unexpected_block("psub->level != 0");
  return parse_leaf<T>(db, info, data);
}

// Level 0 is refused before parsing, since leaf entries carry three fields and would be misread
// with the two-field nonleaf layout.
template <typename T>
boost::shared_ptr<subnode_nonleaf_block> build_subnode_nonleaf_block(const boost::shared_ptr<db_context>& db,
                                                                     const BBTLEAFENTRY_INFO& info,
                                                                     const std::vector<unsigned char>& data) {
  if (stored_level<T>(info, data) == 0) throw unexpected_block("psub->level == 1");
  return parse_nonleaf<T>(db, info, data);
}

template <typename T>
boost::shared_ptr<subnode_leaf_block> empty_subnode_leaf_block(const boost::shared_ptr<db_context>& db,
                                                               const BBTLEAFENTRY_INFO& info) {
  return boost::make_shared<subnode_leaf_block>(db, info, std::vector<subnode_leaf_block::entry_type>(),
                                                std::size_t(ndb_capacities<T>::slblock_max_entries));
}

// Entries keep the order of children, so the caller's order becomes the entry order of the new
// block. The level is taken from the last child alone, which assumes that all children share one
// level: over leaves at level 0 it yields 1.
template <typename T>
boost::shared_ptr<subnode_nonleaf_block> new_subnode_nonleaf_block(
    const boost::shared_ptr<db_context>& db, const std::vector<boost::shared_ptr<subnode_block>>& children) {
  std::vector<subnode_nonleaf_entry> entries;
  for (const boost::shared_ptr<subnode_block>& child : children)
    entries.push_back(subnode_nonleaf_entry{child->get_key(0), child->get_id()});
  const unsigned short level = static_cast<unsigned short>(children.back()->get_level() + 1);
  return boost::make_shared<subnode_nonleaf_block>(db, 0, level, entries, children,
                                                   std::size_t(ndb_capacities<T>::siblock_max_entries));
}

// The block's level alone decides both the entry layout and the downcasts, so a block at level 0
// has to be a subnode_leaf_block and one at any other level a subnode_nonleaf_block.
template <typename T>
std::vector<unsigned char> format_subnode_block(const subnode_block& block) {
  typedef internal_block_layout<T> layout;
  const std::size_t count = block.num_values();
  const bool leaf = block.get_level() == 0;
  const std::size_t entry_size = leaf ? layout::slentry_size : layout::sientry_size;
  // Starting from zeros gives a fixed value to any byte that no field below covers.
  std::vector<unsigned char> image(layout::subnode_entries + count * entry_size, 0);
  image[layout::btype] = block_type_subnode;
  image[layout::level] = static_cast<unsigned char>(block.get_level());
  write_le<unsigned short>(&image[layout::entry_count], static_cast<unsigned short>(count));
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char* at = &image[layout::subnode_entries + i * entry_size];
    const unsigned int pos = static_cast<unsigned int>(i);
    if (leaf) {
      const SLENTRY_INFO& entry = static_cast<const subnode_leaf_block&>(block).get_value(pos);
      write_le<T>(at + layout::slentry_nid, static_cast<T>(entry.nid));
      write_le<T>(at + layout::slentry_bid_data, static_cast<T>(entry.bidData));
      write_le<T>(at + layout::slentry_bid_sub, static_cast<T>(entry.bidSub));
    } else {
      const subnode_nonleaf_block& nonleaf = static_cast<const subnode_nonleaf_block&>(block);
      write_le<T>(at + layout::sientry_nid, static_cast<T>(nonleaf.get_key(pos)));
      // The id is copied into the image, so a child that gets a new id later makes this image
      // stale; children need their final ids first.
      write_le<T>(at + layout::sientry_bid, static_cast<T>(nonleaf.get_child_id(pos)));
    }
  }
  return image;
}

// The leading :: is needed because inside the class the plain name finds this member before the
// namespace function of the same name.
template <typename T>
boost::shared_ptr<subnode_leaf_block> database_impl<T>::build_subnode_leaf_block(const shared_db_ptr& context,
                                                                                const BBTLEAFENTRY_INFO& bi,
                                                                                const std::vector<unsigned char>& raw) {
  return ::pstlib::build_subnode_leaf_block<T>(context, bi, raw);
}

template <typename T>
boost::shared_ptr<subnode_nonleaf_block> database_impl<T>::build_subnode_nonleaf_block(
    const shared_db_ptr& context, const BBTLEAFENTRY_INFO& bi, const std::vector<unsigned char>& raw) {
  return ::pstlib::build_subnode_nonleaf_block<T>(context, bi, raw);
}

// The templates are defined in this source file, so code elsewhere links to the instantiations
// listed here. A function template added to the header needs a line in this list, and a further id
// type needs its own expansion below.
#define PSTLIB_INSTANTIATE_SUBNODE_FORMAT(T)                                                                     \
  template boost::shared_ptr<subnode_block> build_subnode_block<T>(                                             \
      const boost::shared_ptr<db_context>&, const BBTLEAFENTRY_INFO&, const std::vector<unsigned char>&);       \
  template boost::shared_ptr<subnode_leaf_block> build_subnode_leaf_block<T>(                                   \
      const boost::shared_ptr<db_context>&, const BBTLEAFENTRY_INFO&, const std::vector<unsigned char>&);       \
  template boost::shared_ptr<subnode_nonleaf_block> build_subnode_nonleaf_block<T>(                             \
      const boost::shared_ptr<db_context>&, const BBTLEAFENTRY_INFO&, const std::vector<unsigned char>&);       \
  template boost::shared_ptr<subnode_leaf_block> empty_subnode_leaf_block<T>(const boost::shared_ptr<db_context>&, \
                                                                              const BBTLEAFENTRY_INFO&);       \
  template boost::shared_ptr<subnode_nonleaf_block> new_subnode_nonleaf_block<T>(                               \
      const boost::shared_ptr<db_context>&, const std::vector<boost::shared_ptr<subnode_block>>&);              \
  template std::vector<unsigned char> format_subnode_block<T>(const subnode_block&);                            \
  template boost::shared_ptr<subnode_leaf_block> database_impl<T>::build_subnode_leaf_block(                     \
      const shared_db_ptr&, const BBTLEAFENTRY_INFO&, const std::vector<unsigned char>&);                      \
  template boost::shared_ptr<subnode_nonleaf_block> database_impl<T>::build_subnode_nonleaf_block(               \
      const shared_db_ptr&, const BBTLEAFENTRY_INFO&, const std::vector<unsigned char>&);

PSTLIB_INSTANTIATE_SUBNODE_FORMAT(unsigned int)
PSTLIB_INSTANTIATE_SUBNODE_FORMAT(unsigned long long)

#undef PSTLIB_INSTANTIATE_SUBNODE_FORMAT

}  // namespace pstlib
