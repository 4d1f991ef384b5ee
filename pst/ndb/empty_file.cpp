#include "pst/ndb/empty_file.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "pst/ndb/btree_page_layout.h"
#include "pst/ndb/capacities.h"
#include "pst/ndb/disk_io.h"
#include "pst/ndb/header.h"
#include "pst/ndb/ids.h"

namespace pstlib {

namespace {

// The first span of a new file, as [MS-PST] 2.2.2.7 places it:
//   0x4200  DList page (Unicode)
//   0x4400  AMap page of the span 0x4400 .. 0x42400
//   0x4600  PMap page
//   0x4800  NBT root (empty leaf)
//   0x4A00  BBT root (one leaf)
//   0x4C00  the search activity list's data block (empty)
// An NBT and BBT with no entries at all are not accepted by readers, so the
// file carries the two search nodes every store has ([MS-PST] 2.7.1): the
// search management queue 0x1E1 (no data) and the search activity list
// 0x201 (an empty data block).
const unsigned long long first_amap = 0x4400;
const unsigned long long first_pmap = 0x4600;
const unsigned long long first_nbt = 0x4800;
const unsigned long long first_bbt = 0x4A00;
const unsigned long long span_size = 0x3E000;
const unsigned long long slot_size = 64;
const unsigned long long span_slots = span_size / slot_size;  // 3968
const unsigned long long first_block = 0x4C00;
const unsigned long long pages_used = 4;                      // AMap, PMap, NBT, BBT
const unsigned long long slots_used = pages_used * 8 + 1;     // and one 64-byte block

const unsigned int search_management_queue = 0x1E1;
const unsigned int search_activity_list = 0x201;
const unsigned long long search_activity_list_bid = bid_step;
const unsigned short new_block_refs = 2;  // a block used once: cRef 2

const unsigned long long nbt_root_page_id = 1;
const unsigned long long bbt_root_page_id = 2;
const unsigned long long dlist_page_id = 3;  // Unicode only
const unsigned long long first_free_page_id = 4;
const unsigned long long first_free_block_id = search_activity_list_bid + bid_step;

// Fields of [MS-PST] 2.2.2.6 that only a new file sets; readers check them.
const unsigned int magic = 0x4E444221;         // "!BDN"
const unsigned short magic_client = 0x4D53;    // "SM"
const unsigned short client_version = 19;
const unsigned char platform = 0x01;
const unsigned char sentinel = 0x80;
const std::size_t deprecated_map_size = 128;   // rgbFM, rgbFP: 0xFF

template <typename T>
struct new_header_layout;
template <>
struct new_header_layout<unsigned int> {
  static constexpr std::size_t rgb_fm = 204, rgb_fp = 332, sentinel = 460;
  static constexpr unsigned short version = version_ansi;
};
template <>
struct new_header_layout<unsigned long long> {
  static constexpr std::size_t rgb_fm = 256, rgb_fp = 384, sentinel = 512;
  static constexpr unsigned short version = version_unicode;
};

// Outlook's starting counters: 0x400 for every type but search folders,
// normal messages and associated messages, which get ranges of their own.
unsigned int first_nid_index(unsigned int type) {
  switch (type) {
    case nid_type_search_folder: return 0x4000;
    case nid_type_normal_message: return 0x10000;
    case nid_type_associated_message: return 0x8000;
    default: return 0x400;
  }
}

template <typename T>
header_image<T> new_header(unsigned char crypt) {
  typedef header_layout<T> hl;
  typedef new_header_layout<T> nl;
  header_image<T> h;
  std::vector<unsigned char>& b = h.bytes();
  write_le<unsigned int>(&b[hl::magic], magic);
  write_le<unsigned short>(&b[hl::magic_client], magic_client);
  h.set_version(nl::version);
  write_le<unsigned short>(&b[hl::client_version], client_version);
  b[hl::platform_create] = platform;
  b[hl::platform_access] = platform;
  h.set_bid_next_b(first_free_block_id);
  h.set_bid_next_p(first_free_page_id);
  for (unsigned int t = 0; t < nid_type_count; ++t) h.set_nid_counter(t, first_nid_index(t));
  root_values roots;
  roots.fAMapValid = amap_valid;
  roots.ibAMapLast = first_amap;
  roots.ibFileEof = first_amap + span_size;
  roots.cbAMapFree = (span_slots - slots_used) * slot_size;
  roots.cbPMapFree = 0;
  h.set_roots(roots);
  BREF nbt = {nbt_root_page_id, first_nbt};
  BREF bbt = {bbt_root_page_id, first_bbt};
  h.set_nbt_root(nbt);
  h.set_bbt_root(bbt);
  std::memset(&b[nl::rgb_fm], 0xFF, deprecated_map_size);
  std::memset(&b[nl::rgb_fp], 0xFF, deprecated_map_size);
  b[nl::sentinel] = sentinel;
  b[hl::crypt_method] = crypt;
  h.update_crcs();
  return h;
}

// A file of the header followed by zeros up to the end of the first span.
template <typename T>
void write_zeroed_file(const std::string& path, const header_image<T>& h) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("fopen failed");
  std::vector<unsigned char> image(first_amap + span_size, 0);
  std::copy(h.bytes().begin(), h.bytes().end(), image.begin());
  bool written = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  bool closed = std::fclose(f) == 0;
  if (!written || !closed) throw std::out_of_range("fwrite failed");
}

template <typename T>
std::vector<unsigned char> leaf_page(std::size_t count, std::size_t max_entries, std::size_t entry_size) {
  typedef btree_page_layout<T> bl;
  std::vector<unsigned char> data(page_layout<T>::data_size, 0);
  data[bl::entry_count] = static_cast<unsigned char>(count);
  data[bl::entry_count_max] = static_cast<unsigned char>(max_entries);
  data[bl::entry_size] = static_cast<unsigned char>(entry_size);
  data[bl::level] = 0;
  return data;
}

template <typename T>
std::vector<unsigned char> nbt_leaf(const std::vector<NBTLEAFENTRY_INFO>& entries) {
  typedef btree_page_layout<T> bl;
  std::vector<unsigned char> data = leaf_page<T>(entries.size(), ndb_capacities<T>::nbt_leaf_max_entries, bl::nbt_entry_size);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    unsigned char* e = &data[i * bl::nbt_entry_size];
    write_le<unsigned int>(e + bl::nbt_nid, entries[i].nid);
    write_le<T>(e + bl::nbt_bid_data, static_cast<T>(entries[i].bidData));
    write_le<T>(e + bl::nbt_bid_sub, static_cast<T>(entries[i].bidSub));
    write_le<unsigned int>(e + bl::nbt_nid_parent, entries[i].nidParent);
  }
  return data;
}

template <typename T>
std::vector<unsigned char> bbt_leaf(const BBTLEAFENTRY_INFO& only) {
  typedef btree_page_layout<T> bl;
  std::vector<unsigned char> data = leaf_page<T>(1, ndb_capacities<T>::bbt_leaf_max_entries, bl::bbt_entry_size);
  write_le<T>(&data[bl::bbt_bid], static_cast<T>(only.ref.bid));
  write_le<T>(&data[bl::bbt_ib], static_cast<T>(only.ref.ib));
  write_le<unsigned short>(&data[bl::bbt_cb], only.cb);
  write_le<unsigned short>(&data[bl::bbt_cref], only.cRef);
  return data;
}

template <typename T>
void create(const std::string& path, unsigned char crypt) {
  header_image<T> h = new_header<T>(crypt);
  write_zeroed_file(path, h);

  disk_io<T> io(path);
  unsigned char amap[map_page_table_size] = {0};
  for (unsigned long long slot = 0; slot < slots_used; ++slot) amap[slot / 8] |= static_cast<unsigned char>(0x80 >> (slot % 8));
  BREF amap_ref = {first_amap, first_amap};
  io.write_map_page(amap_ref, page_type_amap, amap);
  unsigned char pmap[map_page_table_size];
  std::memset(pmap, 0xFF, sizeof pmap);
  BREF pmap_ref = {first_pmap, first_pmap};
  io.write_map_page(pmap_ref, page_type_pmap, pmap);
  NBTLEAFENTRY_INFO queue = {search_management_queue, 0, 0, 0};
  NBTLEAFENTRY_INFO activity = {search_activity_list, search_activity_list_bid, 0, 0};
  io.write_page(h.nbt_root(), page_type_nbt, nbt_leaf<T>({queue, activity}), true);
  BBTLEAFENTRY_INFO block = {{search_activity_list_bid, first_block}, 0, new_block_refs};
  io.write_page(h.bbt_root(), page_type_bbt, bbt_leaf<T>(block), true);
  io.write_block(block.ref.bid, block.ref.ib, std::vector<unsigned char>(), true);
  if (header_layout<T>::has_crc_full) {
    dlist_contents list;
    list.flags = 0;
    list.current_page = 0;
    dlist_entry only = {0, static_cast<unsigned int>(span_slots - slots_used)};
    list.entries.push_back(only);
    io.write_dlist(list, dlist_page_id);
  }
}

}  // namespace

void create_empty_pst(const std::string& path, pst_format format, unsigned char crypt) {
  if (format == pst_format_ansi)
    create<unsigned int>(path, crypt);
  else
    create<unsigned long long>(path, crypt);
}

}  // namespace pstlib
