/*
 * Turns the raw bytes of a B-tree page into a page object and a page object back into bytes, for
 * both file formats. T is the integer type of a bid or file offset on disk, and it selects the
 * field positions and capacities used throughout. On the way in, the entry count is checked first,
 * then the fixed-size entries are decoded from the start of the page and handed to a clean leaf or
 * nonleaf page. On the way out, format_btpage clears the data area and sets the header fields
 * before it writes the entries. The database_impl members only forward to the free functions,
 * passing the database itself as the pages' context.
 */
#include "pst/ndb/btree_page_format.h"

#include <algorithm>

#include <boost/make_shared.hpp>

#include "pst/ndb/capacities.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/little_endian.h"
#include "pst/ndb/page_trailer.h"

namespace pstlib {

namespace {

// A B-tree key on disk: a nid (NBT) or a bid (BBT), in a field of T's width.
template <typename T, typename K>
K read_key(const unsigned char* at) {
  // The field is read at T's width and then converted. A nid in an 8-byte field keeps its low 32
  // bits, and a bid in a 4-byte field is widened with zeros.
  return static_cast<K>(read_le<T>(at));
}

// Guards the decoding loops: once it returns, &raw[i * entry_size] stays inside the entry area for
// i below the count. The builders must call it before they touch an entry.
template <typename T>
std::size_t checked_entry_count(const std::vector<unsigned char>& raw, std::size_t entry_size) {
  // The size test has to come first, since the count itself is read from near the end of the page.
  if (raw.size() < page_size) throw unexpected_page("nonsensical page data");
  const std::size_t count = raw[btree_page_layout<T>::entry_count];
  // The count is a single byte, so the product cannot overflow. With 24-byte entries in an area of
  // 488 bytes, for example, a count of 20 passes (480) and 21 throws (504).
  if (count * entry_size > btree_page_layout<T>::entries_size) throw unexpected_page("nonsensical page entry count");
  return count;
}

// Shared by both trees. The child refs are only recorded here: the page starts with null child
// pointers, and get_child_page reads a child when it is first asked for. That is also where the
// level taken from this page is compared with the child's.
template <typename T, typename K, typename V>
boost::shared_ptr<bt_nonleaf_page<K, V>> build_nonleaf(const boost::shared_ptr<db_context>& db, const BREF& ref,
                                                       const std::vector<unsigned char>& raw) {
  typedef btree_page_layout<T> layout;
  const std::size_t size = btree_page_layout<T>::nonleaf_entry_size;
  const std::size_t count = checked_entry_count<T>(raw, size);
  // Every descent goes through some child: a nonleaf page names at least one.
  if (count == 0) throw unexpected_page("nonleaf page without entries");
  // Sized up front, so the loop fills the entries in place and in disk order. The binary searches
  // of the page rely on that order being ascending.
  std::vector<bt_nonleaf_entry<K>> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* at = &raw[i * size];
    entries[i].key = read_key<T, K>(at + layout::nonleaf_key);
    entries[i].ref.bid = read_le<T>(at + layout::nonleaf_bid);
    entries[i].ref.ib = read_le<T>(at + layout::nonleaf_ib);
  }
  // The capacity comes from the format's constants, not from the maximum stored in the page, so it
  // decides when a later insert splits. The std::size_t(...) makes a temporary: make_shared takes
  // its arguments by reference, and binding one directly to a static class constant could require
  // a separate definition of it.
  return boost::make_shared<bt_nonleaf_page<K, V>>(db, ref, raw[btree_page_layout<T>::level], entries,
                                                   std::size_t(ndb_capacities<T>::bt_nonleaf_max_entries));
}

// Writes the entries only, so format_header must have run before. The refs are copied as the
// entries hold them: a new child has location 0 until set_child_location records its place, so
// children need their places before their parent is formatted.
template <typename T, typename K, typename V>
void format_nonleaf(const bt_nonleaf_page<K, V>& page, std::vector<unsigned char>& image) {
  typedef btree_page_layout<T> layout;
  const std::size_t size = btree_page_layout<T>::nonleaf_entry_size;
  for (unsigned int i = 0; i < page.num_values(); ++i) {
    unsigned char* at = &image[i * size];
    // The casts narrow to the format's width. With a 4-byte T, the keys, bids and offsets must fit
    // in 32 bits or their upper half is lost.
    write_le<T>(at + layout::nonleaf_key, static_cast<T>(page.get_entry(i).key));
    write_le<T>(at + layout::nonleaf_bid, static_cast<T>(page.get_entry(i).ref.bid));
    write_le<T>(at + layout::nonleaf_ib, static_cast<T>(page.get_entry(i).ref.ib));
  }
}

// Zeroes the page data area and writes the fields after rgentries.
template <typename T>
void format_header(std::vector<unsigned char>& image, std::size_t count, std::size_t max_entries,
                   std::size_t entry_size, unsigned short level) {
  // This wipes the entries as well, so it must precede them, and slots past the count end up zero
  // instead of keeping old bytes. The image must already hold at least data_size bytes; whatever
  // follows them is left as it was.
  std::fill(image.begin(), image.begin() + page_layout<T>::data_size, 0);
  image[btree_page_layout<T>::entry_count] = static_cast<unsigned char>(count);
  // The field is one byte wide, so only the low byte is kept: a capacity of 300 would be stored as
  // 44. The builders do not read it back.
  image[btree_page_layout<T>::entry_count_max] = static_cast<unsigned char>(max_entries & 0xFF);
  image[btree_page_layout<T>::entry_size] = static_cast<unsigned char>(entry_size);
  image[btree_page_layout<T>::level] = static_cast<unsigned char>(level);
}

}  // namespace

// The level byte is not looked at, because a leaf page sets its level to 0 itself; the caller has
// to know that this is a leaf. Unlike a nonleaf page, a leaf with a count of 0 is accepted here,
// since the root of an empty tree has no entries.
template <typename T>
boost::shared_ptr<nbt_leaf_page> build_nbt_leaf_page(const boost::shared_ptr<db_context>& db, const BREF& ref,
                                                     const std::vector<unsigned char>& raw) {
  typedef btree_page_layout<T> layout;
  const std::size_t size = btree_page_layout<T>::nbt_entry_size;
  const std::size_t count = checked_entry_count<T>(raw, size);
  std::vector<nbt_leaf_page::entry_type> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* at = &raw[i * size];
    NBTLEAFENTRY_INFO& info = entries[i].second;
    // Both nids are 32 bits in either format, so they are read at a fixed width, while the bids
    // follow T.
    info.nid = read_le<unsigned int>(at + layout::nbt_nid);
    info.bidData = read_le<T>(at + layout::nbt_bid_data);
    info.bidSub = read_le<T>(at + layout::nbt_bid_sub);
    info.nidParent = read_le<unsigned int>(at + layout::nbt_nid_parent);
    // The nid is held twice, as the search key and inside the value. The two must stay equal,
    // because writing uses the one in the value.
    entries[i].first = info.nid;
  }
  return boost::make_shared<nbt_leaf_page>(db, ref, entries, std::size_t(ndb_capacities<T>::nbt_leaf_max_entries));
}

// Follows the same steps as the NBT leaf, with an empty leaf accepted too. The key is the block's
// bid.
template <typename T>
boost::shared_ptr<bbt_leaf_page> build_bbt_leaf_page(const boost::shared_ptr<db_context>& db, const BREF& ref,
                                                     const std::vector<unsigned char>& raw) {
  typedef btree_page_layout<T> layout;
  const std::size_t size = btree_page_layout<T>::bbt_entry_size;
  const std::size_t count = checked_entry_count<T>(raw, size);
  std::vector<bbt_leaf_page::entry_type> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* at = &raw[i * size];
    BBTLEAFENTRY_INFO& info = entries[i].second;
    info.ref.bid = read_le<T>(at + layout::bbt_bid);
    info.ref.ib = read_le<T>(at + layout::bbt_ib);
    // The size and the reference count are 16-bit fields in both formats, so only the bid and the
    // offset depend on T.
    info.cb = read_le<unsigned short>(at + layout::bbt_cb);
    info.cRef = read_le<unsigned short>(at + layout::bbt_cref);
    // As in the NBT leaf, the key duplicates a field of the value, here ref.bid.
    entries[i].first = info.ref.bid;
  }
  return boost::make_shared<bbt_leaf_page>(db, ref, entries, std::size_t(ndb_capacities<T>::bbt_leaf_max_entries));
}

template <typename T>
boost::shared_ptr<nbt_nonleaf_page> build_nbt_nonleaf_page(const boost::shared_ptr<db_context>& db, const BREF& ref,
                                                           const std::vector<unsigned char>& raw) {
  // K and V appear in no parameter of build_nonleaf, so they cannot be deduced and are named here.
  // They decide which tree the page, and later its children, belong to.
  return build_nonleaf<T, unsigned int, NBTLEAFENTRY_INFO>(db, ref, raw);
}

template <typename T>
boost::shared_ptr<bbt_nonleaf_page> build_bbt_nonleaf_page(const boost::shared_ptr<db_context>& db, const BREF& ref,
                                                           const std::vector<unsigned char>& raw) {
  // The key is 64 bits in memory for both formats, even where the file stores 32.
  return build_nonleaf<T, unsigned long long, BBTLEAFENTRY_INFO>(db, ref, raw);
}

// T cannot be deduced from the arguments: the caller names the format, and the page's type picks
// the overload.
template <typename T>
void format_btpage(const nbt_leaf_page& page, std::vector<unsigned char>& image) {
  typedef btree_page_layout<T> layout;
  const std::size_t size = btree_page_layout<T>::nbt_entry_size;
  format_header<T>(image, page.num_values(), page.get_max_entries(), size, 0);
  for (unsigned int i = 0; i < page.num_values(); ++i) {
    unsigned char* at = &image[i * size];
    const NBTLEAFENTRY_INFO& info = page.get_value(i);
    // The nid comes from the value, not from get_key(i). An insert or modify whose value carries a
    // different nid than its key would therefore be found under another key once the page is read
    // again.
    write_le<unsigned int>(at + layout::nbt_nid, info.nid);
    write_le<T>(at + layout::nbt_bid_data, static_cast<T>(info.bidData));
    write_le<T>(at + layout::nbt_bid_sub, static_cast<T>(info.bidSub));
    write_le<unsigned int>(at + layout::nbt_nid_parent, info.nidParent);
  }
}

template <typename T>
void format_btpage(const bbt_leaf_page& page, std::vector<unsigned char>& image) {
  typedef btree_page_layout<T> layout;
  const std::size_t size = btree_page_layout<T>::bbt_entry_size;
  format_header<T>(image, page.num_values(), page.get_max_entries(), size, 0);
  for (unsigned int i = 0; i < page.num_values(); ++i) {
    unsigned char* at = &image[i * size];
    const BBTLEAFENTRY_INFO& info = page.get_value(i);
    // The bid is likewise taken from the value, so info.ref.bid has to match the entry's key.
    write_le<T>(at + layout::bbt_bid, static_cast<T>(info.ref.bid));
    write_le<T>(at + layout::bbt_ib, static_cast<T>(info.ref.ib));
    write_le<unsigned short>(at + layout::bbt_cb, info.cb);
    write_le<unsigned short>(at + layout::bbt_cref, info.cRef);
  }
}

template <typename T>
void format_btpage(const nbt_nonleaf_page& page, std::vector<unsigned char>& image) {
  // A nonleaf page passes its own level, where the leaf overloads pass 0. The reader needs it to
  // check that each child lies exactly one level down.
  format_header<T>(image, page.num_values(), page.get_max_entries(), btree_page_layout<T>::nonleaf_entry_size,
                   page.get_level());
  format_nonleaf<T>(page, image);
}

template <typename T>
void format_btpage(const bbt_nonleaf_page& page, std::vector<unsigned char>& image) {
  format_header<T>(image, page.num_values(), page.get_max_entries(), btree_page_layout<T>::nonleaf_entry_size,
                   page.get_level());
  format_nonleaf<T>(page, image);
}

template <typename T>
boost::shared_ptr<nbt_leaf_page> database_impl<T>::build_nbt_leaf_page(const BREF& ref,
                                                                      const std::vector<unsigned char>& raw) {
  // The qualification is needed: inside the class the unqualified name finds this member, which
  // hides the free function of the same name. shared_from_this requires that the database is
  // already owned by a shared_ptr.
  return ::pstlib::build_nbt_leaf_page<T>(this->shared_from_this(), ref, raw);
}

template <typename T>
boost::shared_ptr<nbt_nonleaf_page> database_impl<T>::build_nbt_nonleaf_page(const BREF& ref,
                                                                            const std::vector<unsigned char>& raw) {
  return ::pstlib::build_nbt_nonleaf_page<T>(this->shared_from_this(), ref, raw);
}

template <typename T>
boost::shared_ptr<bbt_leaf_page> database_impl<T>::build_bbt_leaf_page(const BREF& ref,
                                                                      const std::vector<unsigned char>& raw) {
  return ::pstlib::build_bbt_leaf_page<T>(this->shared_from_this(), ref, raw);
}

template <typename T>
boost::shared_ptr<bbt_nonleaf_page> database_impl<T>::build_bbt_nonleaf_page(const BREF& ref,
                                                                            const std::vector<unsigned char>& raw) {
  return ::pstlib::build_bbt_nonleaf_page<T>(this->shared_from_this(), ref, raw);
}

// The template bodies live in this source file, so other sources can link only to what is
// instantiated here. A new builder or format_btpage overload needs its own line in the macro. The
// database_impl members are listed one by one, which leaves the rest of that class to be
// instantiated elsewhere.
#define PSTLIB_INSTANTIATE_BTPAGE_FORMAT(T)                                                                      \
  template boost::shared_ptr<nbt_leaf_page> build_nbt_leaf_page<T>(const boost::shared_ptr<db_context>&,        \
                                                                   const BREF&, const std::vector<unsigned char>&); \
  template boost::shared_ptr<bbt_leaf_page> build_bbt_leaf_page<T>(const boost::shared_ptr<db_context>&,        \
                                                                   const BREF&, const std::vector<unsigned char>&); \
  template boost::shared_ptr<nbt_nonleaf_page> build_nbt_nonleaf_page<T>(                                        \
      const boost::shared_ptr<db_context>&, const BREF&, const std::vector<unsigned char>&);                     \
  template boost::shared_ptr<bbt_nonleaf_page> build_bbt_nonleaf_page<T>(                                        \
      const boost::shared_ptr<db_context>&, const BREF&, const std::vector<unsigned char>&);                     \
  template void format_btpage<T>(const nbt_leaf_page&, std::vector<unsigned char>&);                             \
  template void format_btpage<T>(const bbt_leaf_page&, std::vector<unsigned char>&);                             \
  template void format_btpage<T>(const nbt_nonleaf_page&, std::vector<unsigned char>&);                          \
  template void format_btpage<T>(const bbt_nonleaf_page&, std::vector<unsigned char>&);                          \
  template boost::shared_ptr<nbt_leaf_page> database_impl<T>::build_nbt_leaf_page(                                \
      const BREF&, const std::vector<unsigned char>&);                                                          \
  template boost::shared_ptr<nbt_nonleaf_page> database_impl<T>::build_nbt_nonleaf_page(                          \
      const BREF&, const std::vector<unsigned char>&);                                                          \
  template boost::shared_ptr<bbt_leaf_page> database_impl<T>::build_bbt_leaf_page(                                \
      const BREF&, const std::vector<unsigned char>&);                                                          \
  template boost::shared_ptr<bbt_nonleaf_page> database_impl<T>::build_bbt_nonleaf_page(                          \
      const BREF&, const std::vector<unsigned char>&);

// One expansion for each format: 4-byte bids and offsets first, then 8-byte ones. Both must stay
// below the definitions they instantiate.
PSTLIB_INSTANTIATE_BTPAGE_FORMAT(unsigned int)
PSTLIB_INSTANTIATE_BTPAGE_FORMAT(unsigned long long)

#undef PSTLIB_INSTANTIATE_BTPAGE_FORMAT

}  // namespace pstlib
