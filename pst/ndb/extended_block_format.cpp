/*
 * Turns stored bytes into extended blocks and back, and creates new data blocks with the
 * capacities of the ANSI or Unicode format. Reading takes the level, child ids and total size from
 * the bytes, rejects values that do not fit together, and pairs the level with its geometry.
 * Formatting writes the same fields at the same layout offsets, so the two directions have to
 * change together. The functions for new blocks choose only capacity, geometry and level, and
 * leave the rest to the block constructors.
 */
#include "pst/ndb/extended_block_format.h"

#include <boost/make_shared.hpp>

#include "pst/ndb/block_trailer.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/external_block.h"
#include "pst/ndb/internal_block_layout.h"
#include "pst/ndb/little_endian.h"

namespace pstlib {

// Works from the ids alone: no child is read here, so a bad child id is not noticed at this point.
template <typename T>
boost::shared_ptr<extended_block> build_extended_block(const boost::shared_ptr<db_context>& db,
                                                       const BBTLEAFENTRY_INFO& info,
                                                       const std::vector<unsigned char>& data) {
  typedef internal_block_layout<T> layout;
  // The entry's cb and the number of bytes supplied may differ, so the smaller one bounds the
  // reads below.
  const std::size_t cb = std::min<std::size_t>(info.cb, data.size());
  // The size test has to come first: it short-circuits, so a buffer too short for the fixed fields
  // is rejected before any of them is read.
  if (cb < layout::xblock_ids || data[layout::btype] != block_type_extended)
    throw unexpected_block("extended block expected");
  const unsigned char level = data[layout::level];
  if (level != 1 && level != 2) throw unexpected_block("nonsensical extended block level");
  const std::size_t count = read_le<unsigned short>(&data[layout::entry_count]);
  // An XBLOCK or XXBLOCK holds at least one child: data without any is an empty external block.
  if (count == 0 || count > ndb_capacities<T>::xblock_max_entries || layout::xblock_ids + count * layout::xblock_id_size > cb)
    throw unexpected_block("nonsensical extended block entry count");
  std::vector<unsigned long long> ids(count);
  for (std::size_t i = 0; i < count; ++i) ids[i] = read_le<T>(&data[layout::xblock_ids + i * layout::xblock_id_size]);
  const std::size_t total = read_le<unsigned int>(&data[layout::xblock_total_size]);
  // The level decides how much each id can stand for. With 3 ids in the Unicode format, an XBLOCK
  // may hold up to 3 x 8176 = 24528 bytes, an XXBLOCK up to 3 x 8347696 = 25043088.
  const extended_geometry geometry = level == 1 ? xblock_geometry<T>() : xxblock_geometry<T>();
  // More data than the children can hold would send reads past the last child.
  if (total > count * geometry.child_max_size) throw unexpected_block("nonsensical extended block total size");
  return boost::make_shared<extended_block>(db, info, level, geometry, total, ids);
}

// The image ends with the last id; no padding or trailer is added. Child ids are taken at the
// moment of the call, so an image made before a child gets a new id is out of date.
template <typename T>
std::vector<unsigned char> format_extended_block(const extended_block& block) {
  typedef internal_block_layout<T> layout;
  const std::size_t count = block.get_child_count();
  std::vector<unsigned char> image(layout::xblock_ids + count * layout::xblock_id_size, 0);
  image[layout::btype] = block_type_extended;
  image[layout::level] = static_cast<unsigned char>(block.get_level());
  write_le<unsigned short>(&image[layout::entry_count], static_cast<unsigned short>(count));
  write_le<unsigned int>(&image[layout::xblock_total_size], static_cast<unsigned int>(block.get_total_size()));
  for (std::size_t i = 0; i < count; ++i)
    write_le<T>(&image[layout::xblock_ids + i * layout::xblock_id_size], static_cast<T>(block.get_child_id(i)));
  return image;
}

template <typename T>
boost::shared_ptr<external_block> new_external_block(const boost::shared_ptr<db_context>& db, std::size_t size) {
  // The conversion passes a temporary, so that make_shared's forwarding reference does not bind to
  // the class constant itself.
  return boost::make_shared<external_block>(db, std::size_t(ndb_capacities<T>::external_block_max_size), size);
}

template <typename T>
boost::shared_ptr<extended_block> new_xblock(const boost::shared_ptr<db_context>& db,
                                             const boost::shared_ptr<external_block>& child) {
  return boost::make_shared<extended_block>(db, 1, xblock_geometry<T>(), child);
}

// REQUIRES: child is of level 1, because the geometry used here sizes each child as an XBLOCK.
template <typename T>
boost::shared_ptr<extended_block> new_xxblock(const boost::shared_ptr<db_context>& db,
                                              const boost::shared_ptr<extended_block>& child) {
  return boost::make_shared<extended_block>(db, 2, xxblock_geometry<T>(), child);
}

template <typename T>
boost::shared_ptr<extended_block> new_extended_block(const boost::shared_ptr<db_context>& db, std::size_t size) {
  // The limit itself still fits level 1: in the Unicode format 8347696 bytes (1021 x 8176) make an
  // XBLOCK, and 8347697 make an XXBLOCK.
  if (size <= ndb_capacities<T>::xblock_max_size) return boost::make_shared<extended_block>(db, 1, xblock_geometry<T>(), size);
  return boost::make_shared<extended_block>(db, 2, xxblock_geometry<T>(), size);
}

// The template bodies are visible only in this source file, so other files can link only to the
// instantiations listed here. A new function template needs a line in this macro.
#define PSTLIB_INSTANTIATE_EXTENDED_FORMAT(T)                                                                   \
  template boost::shared_ptr<extended_block> build_extended_block<T>(                                          \
      const boost::shared_ptr<db_context>&, const BBTLEAFENTRY_INFO&, const std::vector<unsigned char>&);      \
  template std::vector<unsigned char> format_extended_block<T>(const extended_block&);                          \
  template boost::shared_ptr<external_block> new_external_block<T>(const boost::shared_ptr<db_context>&,       \
                                                                   std::size_t);                               \
  template boost::shared_ptr<extended_block> new_xblock<T>(const boost::shared_ptr<db_context>&,               \
                                                           const boost::shared_ptr<external_block>&);          \
  template boost::shared_ptr<extended_block> new_xxblock<T>(const boost::shared_ptr<db_context>&,              \
                                                            const boost::shared_ptr<extended_block>&);         \
  template boost::shared_ptr<extended_block> new_extended_block<T>(const boost::shared_ptr<db_context>&,       \
                                                                   std::size_t);

PSTLIB_INSTANTIATE_EXTENDED_FORMAT(unsigned int)
PSTLIB_INSTANTIATE_EXTENDED_FORMAT(unsigned long long)

#undef PSTLIB_INSTANTIATE_EXTENDED_FORMAT

}  // namespace pstlib
