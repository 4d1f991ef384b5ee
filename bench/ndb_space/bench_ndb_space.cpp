// How a PST file uses its space.
//
//   bench_ndb_space FILE...
//
// For each file: its size, the bytes on disk (a sparse file holds fewer),
// the live bytes (every block of the BBT at its disk size, every page of both
// B-trees, the allocation-map pages and the density list), the ratio of size
// to live bytes, the free bytes the maps count, and for the NBT and BBT the
// number of leaves and their average fill against the leaf capacity, and the
// largest reference count of a block.

#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <string>

#include <boost/pointer_cast.hpp>

#include "platform/utf8_paths.h"
#include "pst/ndb/allocation_geometry.h"
#include "pst/ndb/btree_page.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/header.h"
#include "pst/ndb/page_trailer.h"

namespace {

struct tree_figures {
  unsigned long long pages = 0;
  unsigned long long leaves = 0;
  unsigned long long leaf_entries = 0;
  unsigned long long leaf_capacity = 0;
  unsigned long long block_bytes = 0;  // BBT only: the blocks at their disk size
  unsigned int largest_cref = 0;       // BBT only
  unsigned long long largest_cref_bid = 0;
};

void count_block(const pstlib::NBTLEAFENTRY_INFO&, const pstlib::db_context&, tree_figures&) {}
void count_block(const pstlib::BBTLEAFENTRY_INFO& entry, const pstlib::db_context& db, tree_figures& out) {
  out.block_bytes += db.disk_block_size(entry.cb);
  if (entry.cRef > out.largest_cref) {
    out.largest_cref = entry.cRef;
    out.largest_cref_bid = entry.ref.bid;
  }
}

template <typename K, typename V>
void walk(const boost::shared_ptr<pstlib::bt_page<K, V>>& page, const pstlib::db_context& db, tree_figures& out) {
  ++out.pages;
  if (auto nonleaf = boost::dynamic_pointer_cast<pstlib::bt_nonleaf_page<K, V>>(page)) {
    for (unsigned int i = 0; i < nonleaf->num_values(); ++i) walk<K, V>(nonleaf->get_child_page(i), db, out);
    return;
  }
  auto leaf = boost::static_pointer_cast<pstlib::bt_leaf_page<K, V>>(page);
  ++out.leaves;
  out.leaf_entries += leaf->num_values();
  out.leaf_capacity += leaf->get_max_entries();
  for (unsigned int i = 0; i < leaf->num_values(); ++i) count_block(leaf->get_value(i), db, out);
}

double percent(unsigned long long part, unsigned long long whole) { return whole ? 100.0 * part / whole : 0; }

void report(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  pstlib::shared_db_ptr db = pstlib::open_database(path);
  tree_figures nbt, bbt;
  walk<unsigned int, pstlib::NBTLEAFENTRY_INFO>(db->get_nbt_root(), *db, nbt);
  walk<unsigned long long, pstlib::BBTLEAFENTRY_INFO>(db->get_bbt_root(), *db, bbt);
  pstlib::root_values roots;
  db->get_root_info(roots);
  const unsigned long long spans = (roots.ibAMapLast - pstlib::first_amap_location) / pstlib::amap_span_size + 1;
  // AMap pages, one PMap page per 8 spans, and the density list.
  const unsigned long long map_bytes = (spans + (spans + 7) / 8 + 1) * pstlib::page_size;
  const unsigned long long live = bbt.block_bytes + (nbt.pages + bbt.pages) * pstlib::page_size + map_bytes;
  const unsigned long long size = static_cast<unsigned long long>(st.st_size);
  const unsigned long long on_disk = static_cast<unsigned long long>(st.st_blocks) * 512;
  std::printf("%s\n", path.c_str());
  std::printf("  file size      %14llu bytes (%.1f MiB), %llu bytes on disk\n", size, size / 1048576.0, on_disk);
  std::printf("  live           %14llu bytes: blocks %llu, B-tree pages %llu, map pages %llu\n", live,
              bbt.block_bytes, (nbt.pages + bbt.pages) * pstlib::page_size, map_bytes);
  std::printf("  size / live    %14.3f\n", live ? static_cast<double>(size) / live : 0.0);
  std::printf("  free (maps)    %14llu bytes (%.1f %% of the file)\n", roots.cbAMapFree,
              percent(roots.cbAMapFree, size));
  std::printf("  NBT            %8llu pages, %8llu leaves, leaves %.1f %% full\n", nbt.pages, nbt.leaves,
              percent(nbt.leaf_entries, nbt.leaf_capacity));
  std::printf("  BBT            %8llu pages, %8llu leaves, leaves %.1f %% full (%llu blocks)\n", bbt.pages,
              bbt.leaves, percent(bbt.leaf_entries, bbt.leaf_capacity), bbt.leaf_entries);
  std::printf("  largest cRef   %14u (block 0x%llX)\n", bbt.largest_cref, bbt.largest_cref_bid);
}

}  // namespace

int main(int argc, char** argv) {
  platform::UseUtf8Paths();
  if (argc < 2) {
    std::cerr << "usage: bench_ndb_space FILE...\n";
    return 2;
  }
  try {
    for (int i = 1; i < argc; ++i) report(argv[i]);
  } catch (const std::exception& e) {
    std::cerr << "bench_ndb_space: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
