/*
 * Moves the header, pages and blocks of a PST file between disk and memory, once for 32-bit ids
 * (ANSI) and once for 64-bit ids (Unicode). The constructor loads the header first, because its
 * end-of-file value bounds the page and block reads and its crypt method drives block encoding.
 * Page writes run from write_page through write_raw_page to write, block writes from block_image
 * to write. Reads compare the trailer with the reference they were given before any bytes are
 * returned.
 */
#include "pst/ndb/disk_io.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include "pst/ndb/block_trailer.h"
#include "pst/ndb/crc.h"
#include "pst/ndb/encoding.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/file.h"
#include "pst/ndb/global_mutex.h"
#include "pst/ndb/signature.h"

namespace pstlib {

namespace {

// The mutex has to be recursive: set_root_info holds it while read_header_from_disk and
// write_header lock it again, and a plain mutex would deadlock there.
typedef boost::lock_guard<boost::recursive_mutex> global_lock;

// Declared without a general body, so T must be one of the two types below. They split at
// version_last_ansi, so a given wVer fits exactly one format.
template <typename T>
bool version_fits(unsigned short version);
template <>
bool version_fits<unsigned int>(unsigned short version) { return version <= version_last_ansi; }
template <>
bool version_fits<unsigned long long>(unsigned short version) { return version > version_last_ansi; }

// DList layout (see dlist_contents).
const std::size_t dlist_flags = 0;
const std::size_t dlist_count = 1;
const std::size_t dlist_current_page = 4;
const std::size_t dlist_entries = 8;
const std::size_t dlist_entry_size = 4;
const unsigned int dlist_page_bits = 20;
// Example: page 5 with 100 free slots is stored as 5 | (100 << 20) = 0x06400005.
const unsigned int dlist_page_mask = (1u << dlist_page_bits) - 1;
// The 496-byte bitmap of an AMap page has 3968 bits, so even the count of a wholly free page fits
// in these 12 bits.
const unsigned int dlist_free_mask = 0xFFF;

template <typename T>
struct dlist_limits;
template <>
struct dlist_limits<unsigned int> {
  static constexpr std::size_t written = 123;  // the whole 492 bytes up to the trailer
  static constexpr std::size_t readable = 123;
};
template <>
struct dlist_limits<unsigned long long> {
  static constexpr std::size_t written = 119;  // 476 bytes, then 12 reserved bytes
  // 8 + 122 * 4 = 496, which is where the trailer starts; one more entry would be read out of the
  // trailer.
  static constexpr std::size_t readable = 122;  // everything before the trailer
};

}  // namespace

template <typename T>
disk_io<T>::disk_io(const std::string& path) : m_file(boost::make_shared<file>(path)) {
  m_header = read_header_from_disk();
  // Tested before the CRCs, since T fixes the header layout: a file of the other format should
  // fail as invalid_format and not as a CRC error.
  if (!version_fits<T>(m_header.version())) throw invalid_format();
  if (m_header.computed_crc_partial() != m_header.stored_crc_partial())
    throw crc_fail("header dwCRCPartial failure", 0, 0, m_header.computed_crc_partial(), m_header.stored_crc_partial());
  if (layout::has_crc_full && m_header.computed_crc_full() != m_header.stored_crc_full())
    throw crc_fail("header dwCRCFull failure", 0, 0, m_header.computed_crc_full(), m_header.stored_crc_full());
}

template <typename T>
std::size_t disk_io<T>::read(std::vector<unsigned char>& buffer, unsigned long long offset) {
  global_lock lock(global_mutex());
  return m_file->read(buffer, offset);
}

template <typename T>
std::size_t disk_io<T>::write(const std::vector<unsigned char>& buffer, unsigned long long offset) {
  global_lock lock(global_mutex());
  return m_file->write(buffer, offset);
}

// Gives the buffer up to the file object, so the caller must not rely on its contents afterwards.
// write_raw_page and write_block build a buffer for one write and use this overload.
template <typename T>
std::size_t disk_io<T>::write(std::vector<unsigned char>&& buffer, unsigned long long offset) {
  global_lock lock(global_mutex());
  return m_file->write(std::move(buffer), offset);
}

template <typename T>
header_image<T> disk_io<T>::read_header_from_disk() {
  std::vector<unsigned char> bytes(layout::image_size);
  read(bytes, 0);
  return header_image<T>(bytes);
}

// Changes the caller's image: the CRC fields are updated in it before its bytes are written.
template <typename T>
void disk_io<T>::write_header(header_image<T>& image) {
  image.update_crcs();
  global_lock lock(global_mutex());
  m_file->write_in_order(image.bytes(), 0);
}

template <typename T>
void disk_io<T>::set_root_info(const root_values& roots) {
  // Held across the read, the change and the write, so that no header write by another thread can
  // fall between them and be lost.
  global_lock lock(global_mutex());
  // The disk copy is patched instead of writing m_header, which may hold values not yet due on
  // disk, such as ids allocated since the last commit.
  header_image<T> fresh = read_header_from_disk();
  m_header.set_roots(roots);
  fresh.set_roots(roots);
  write_header(fresh);
}

namespace {

// Written so that a damaged ib near 2^64 cannot wrap past the test.
template <typename T>
void check_page_location(const BREF& ref, unsigned long long file_eof) {
  // The first test keeps the subtraction from going below zero. With file_eof 0x10000, ib 0xFE00
  // leaves exactly 512 bytes and passes, while 0x10000 leaves 0 and is refused. A sum would fail
  // for ib 0xFFFFFFFFFFFFFE00, where adding 512 wraps to 0.
  if (ref.ib > file_eof || file_eof - ref.ib < page_size) throw unexpected_page("nonsensical page location; past eof");
  if ((ref.ib & page_alignment_mask) != 0) throw unexpected_page("nonsensical page location; not sector aligned");
}

}  // namespace

template <typename T>
std::vector<unsigned char> disk_io<T>::read_raw_page(const BREF& ref) {
  typedef page_layout<T> pl;
  check_page_location<T>(ref, m_header.file_eof());
  std::vector<unsigned char> page(page_size);
  read(page, ref.ib);
  if (read_le<T>(&page[pl::bid]) != ref.bid) throw unexpected_page("wrong page id");
  if (page[pl::ptype] != page[pl::ptype_repeat]) throw database_corrupt("ptype != ptype repeat?");
  unsigned short stored = read_le<unsigned short>(&page[pl::signature]);
  // The signature mixes location and id, so it also catches a page that has the right bid but
  // belongs at another offset.
  unsigned short computed = compute_signature(ref.ib, ref.bid);
  if (stored != computed) throw sig_mismatch("page sig mismatch", ref.ib, ref.bid, computed, stored);
  return page;
}

template <typename T>
void disk_io<T>::write_raw_page(const BREF& ref, std::vector<unsigned char> page) {
  // Compared with the in-memory header, so when the file grows its end-of-file value must be
  // raised before a page in the new space is written.
  check_page_location<T>(ref, m_header.file_eof());
  if (page.size() != page_size) throw unexpected_page("nonsensical page data");
  write(std::move(page), ref.ib);
}

template <typename T>
void disk_io<T>::write_page(const BREF& ref, page_type type, const std::vector<unsigned char>& data, bool is_signed) {
  typedef page_layout<T> pl;
  std::vector<unsigned char> page(page_size, 0);
  // Bytes beyond the data area are dropped, so that they cannot run into the trailer.
  std::copy(data.begin(), data.begin() + std::min(data.size(), pl::data_size), page.begin());
  page[pl::ptype] = type;
  page[pl::ptype_repeat] = type;
  write_le<unsigned short>(&page[pl::signature], is_signed ? compute_signature(ref.ib, ref.bid) : 0);
  write_le<T>(&page[pl::bid], static_cast<T>(ref.bid));
  write_le<unsigned int>(&page[pl::crc], compute_crc(page.data(), pl::data_size));
  write_raw_page(ref, std::move(page));
}

// REQUIRES: table points to at least map_page_table_size bytes. The stored signature is 0, which
// read_raw_page accepts only where compute_signature also gives 0; by the [MS-PST] algorithm that
// holds when bid equals ib.
template <typename T>
void disk_io<T>::write_map_page(const BREF& ref, page_type type, const unsigned char* table) {
  typedef page_layout<T> pl;
  std::vector<unsigned char> data(pl::data_size, 0);
  std::memcpy(&data[pl::map_padding], table, map_page_table_size);
  write_page(ref, type, data, false);
}

template <typename T>
std::vector<unsigned char> disk_io<T>::read_amap_bitmap(const BREF& ref) {
  typedef page_layout<T> pl;
  std::vector<unsigned char> page = read_raw_page(ref);
  if (page[pl::ptype] != page_type_amap) throw unexpected_page("page_type != page_type_amap");
  return std::vector<unsigned char>(page.begin() + pl::map_padding, page.begin() + pl::map_padding + map_page_table_size);
}

template <typename T>
dlist_contents disk_io<T>::read_dlist() {
  typedef page_layout<T> pl;
  // The page's bid is an ordinary page bid, known only from its own trailer.
  const BREF at = {dlist_page_location, dlist_page_location};
  // Only ib matters in this call. read_raw_page cannot be used here because it needs the expected
  // bid in advance.
  check_page_location<T>(at, m_header.file_eof());
  std::vector<unsigned char> page(page_size);
  read(page, dlist_page_location);
  const unsigned long long bid = read_le<T>(&page[pl::bid]);
  // Takes the place of the bid comparison: the id found in the trailer must at least produce the
  // signature stored for this location.
  if (read_le<unsigned short>(&page[pl::signature]) != compute_signature(dlist_page_location, bid))
    throw unexpected_page("dlist page sig mismatch");
  if (page[pl::ptype] != page_type_dlist || page[pl::ptype_repeat] != page_type_dlist)
    throw unexpected_page("page_type != page_type_dlist");
  dlist_contents list;
  list.flags = page[dlist_flags];
  list.current_page = read_le<unsigned int>(&page[dlist_current_page]);
  // The count byte can say up to 255. A Unicode page claiming 200 entries is read as 122, which
  // keeps the loop out of the trailer.
  std::size_t count = std::min<std::size_t>(page[dlist_count], dlist_limits<T>::readable);
  for (std::size_t i = 0; i < count; ++i) {
    unsigned int raw = read_le<unsigned int>(&page[dlist_entries + i * dlist_entry_size]);
    dlist_entry e = {raw & dlist_page_mask, raw >> dlist_page_bits};
    list.entries.push_back(e);
  }
  return list;
}

template <typename T>
void disk_io<T>::write_dlist(const dlist_contents& list, unsigned long long bid) {
  typedef page_layout<T> pl;
  std::vector<unsigned char> data(pl::data_size, 0);
  // The entries with the most free slots first; only those that fit are kept.
  std::vector<dlist_entry> entries = list.entries;
  // Stable, so pages with equal counts keep the order of the list passed in, which also decides
  // which of them is cut off at the limit.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const dlist_entry& a, const dlist_entry& b) { return a.free_slots > b.free_slots; });
  std::size_t count = std::min(entries.size(), dlist_limits<T>::written);
  data[dlist_flags] = list.flags;
  data[dlist_count] = static_cast<unsigned char>(count);
  write_le<unsigned int>(&data[dlist_current_page], list.current_page);
  for (std::size_t i = 0; i < count; ++i) {
    const dlist_entry& e = entries[i];
    // Both masks keep one field from spilling into the other; a page number above 20 bits would
    // otherwise alter the slot count.
    unsigned int raw = (e.page & dlist_page_mask) | ((e.free_slots & dlist_free_mask) << dlist_page_bits);
    write_le<unsigned int>(&data[dlist_entries + i * dlist_entry_size], raw);
  }
  BREF ref = {bid, dlist_page_location};
  write_page(ref, page_type_dlist, data, true);
}

template <typename T>
unsigned long long disk_io<T>::disk_block_size(unsigned long long cb) {
  return block_disk_size<T>(cb);
}

template <typename T>
std::vector<unsigned char> disk_io<T>::read_raw_block(const BBTLEAFENTRY_INFO& entry) {
  typedef block_layout<T> bl;
  // Comes first because the size of the buffer below is derived from cb.
  if (entry.cb > bl::max_data_size) throw unexpected_block("nonsensical block size");
  unsigned long long size = disk_block_size(entry.cb);
  unsigned long long eof = m_header.file_eof();
  if (entry.ref.ib > eof || eof - entry.ref.ib < size) throw unexpected_block("nonsensical block location; past eof");
  std::vector<unsigned char> unit(size);
  read(unit, entry.ref.ib);
  // Trailer fields are addressed from the end because padding separates them from the data. In
  // Unicode, 100 data bytes plus a 16-byte trailer round up to 128, so the trailer starts at 112.
  const unsigned char* end = unit.data() + unit.size();
  if (read_le<T>(end - bl::bid_from_end) != entry.ref.bid) throw unexpected_block("wrong block id");
  if (read_le<unsigned short>(end - bl::cb_from_end) != entry.cb) throw unexpected_block("wrong block size");
  unsigned short stored = read_le<unsigned short>(end - bl::signature_from_end);
  unsigned short computed = compute_signature(entry.ref.ib, entry.ref.bid);
  if (stored != computed) throw sig_mismatch("block sig mismatch", entry.ref.ib, entry.ref.bid, computed, stored);
  return unit;
}

template <typename T>
void disk_io<T>::block_image(unsigned long long bid, unsigned long long ib, const std::vector<unsigned char>& data,
                             bool external, std::vector<unsigned char>& unit) const {
  typedef block_layout<T> bl;
  if (data.size() > bl::max_data_size) throw unexpected_block("nonsensical block size");
  // The data, then zeros up to the trailer: each byte is filled once.
  const unsigned long long size = disk_block_size(data.size());
  // Reserving the full size first keeps resize from reallocating and copying. When unit is reused,
  // assign and resize replace all its old bytes.
  unit.reserve(size);
  unit.assign(data.begin(), data.end());
  unit.resize(size, 0);
  // Must run before the CRC below, which covers the encoded bytes. Only the data is encoded, and
  // the padding stays zero.
  if (external) encode_block_data(m_header.crypt(), bid, unit.data(), data.size());
  unsigned char* end = unit.data() + unit.size();
  write_le<unsigned short>(end - bl::cb_from_end, static_cast<unsigned short>(data.size()));
  write_le<unsigned short>(end - bl::signature_from_end, compute_signature(ib, bid));
  write_le<unsigned int>(end - bl::crc_from_end, compute_crc(unit.data(), data.size()));
  write_le<T>(end - bl::bid_from_end, static_cast<T>(bid));
}

template <typename T>
void disk_io<T>::write_block(unsigned long long bid, unsigned long long ib, const std::vector<unsigned char>& data,
                             bool external) {
  std::vector<unsigned char> unit;
  block_image(bid, ib, data, external, unit);
  write(std::move(unit), ib);
}

// The member bodies are in this .cpp, so these two instantiations are what other sources link
// against.
template class disk_io<unsigned int>;
template class disk_io<unsigned long long>;

}  // namespace pstlib
