// Throughput of the node layer on a real file: nodes with data trees and
// subnodes written, saved and committed, then read back, against the time to
// write and read the same bytes with plain stdio.
//
//   bench_ndb_tree [DIR] [NODES] [BYTES_PER_NODE]
//
// Without DIR, the files go into a fresh temporary folder removed at the end.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "bench/support/BenchTempDir.h"
#include "platform/utf8_paths.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/empty_file.h"
#include "pst/ndb/header.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/node.h"

namespace {

typedef std::chrono::steady_clock clock_type;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Replaces the content of a node or subnode. The resize comes first, so that the data block
// fetched next already has the full length when the write starts at offset 0.
void set_bytes(pstlib::node_impl& n, const std::vector<unsigned char>& bytes) {
  n.resize(bytes.size());
  n.ensure_data_block().write(bytes, 0, n.get_data_block_holder());
}

}  // namespace

int main(int argc, char** argv) {
  platform::UseUtf8Paths();
  // Created even when DIR is given, and kept until main returns because the default paths lie
  // inside it.
  const bench_support::BenchTempDir temp("bench-ndb-tree");
  const std::string dir = argc > 1 ? argv[1] : temp.Path().string();
  const unsigned int nodes = argc > 2 ? static_cast<unsigned int>(std::atoi(argv[2])) : 2000;
  const std::size_t size = argc > 3 ? static_cast<std::size_t>(std::atol(argv[3])) : 30000;
  const unsigned int subnodes = 3;
  const std::size_t sub_size = 2000;
  const std::string path = dir + "/ndb_tree_bench.pst";
  const std::string plain = dir + "/ndb_tree_bench.bin";

  std::vector<unsigned char> bytes(size), sub_bytes(sub_size);
  // Since 31 is odd, the low byte runs through all 256 values before it repeats: 0, 31, 62 and so
  // on, with index 9 giving 279 - 256 = 23. Every node gets these same bytes.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 31);
  for (std::size_t i = 0; i < sub_size; ++i) sub_bytes[i] = static_cast<unsigned char>(i * 7);
  // Payload only, without any overhead of the format. With the defaults it is 2000 * (30000 + 3 *
  // 2000) = 72,000,000 bytes, and the exit code at the end depends on reading back exactly this
  // many.
  const double volume = static_cast<double>(nodes) * (size + subnodes * sub_size);

  pstlib::create_empty_pst(path, pstlib::pst_format_unicode, pstlib::crypt_permute);
  // Keeps the node IDs in the order of creation, since the read-back looks each node up by its ID.
  std::vector<unsigned int> ids;
  double commit_time = 0;
  clock_type::time_point start = clock_type::now();
  {
    pstlib::shared_db_ptr db = pstlib::open_database(path);
    for (unsigned int i = 0; i < nodes; ++i) {
      const unsigned int nid = db->alloc_nid(pstlib::nid_type_normal_message);
      ids.push_back(nid);
      pstlib::node n = db->create_node(nid);
      set_bytes(*n, bytes);
      // Each subnode is filled and then saved into its parent, and the parent is saved only after
      // the last one, so that its save takes in all three.
      for (unsigned int s = 0; s < subnodes; ++s) {
        pstlib::node sub = n->create_subnode(db->alloc_nid(pstlib::nid_type_ltp));
        set_bytes(*sub, sub_bytes);
        n->save_subnode(*sub);
      }
      n->save();
      if (db->needs_commit()) {
        const clock_type::time_point commit_start = clock_type::now();
        db->commit(true);
        commit_time += seconds_since(commit_start);
      }
    }
    // Picks up what the loop left uncommitted, and runs before the handle goes out of scope. Its
    // time goes into the commit share, which is itself part of the write time.
    const clock_type::time_point commit_start = clock_type::now();
    db->commit(true);
    commit_time += seconds_since(commit_start);
  }
  const double write_time = seconds_since(start);

  start = clock_type::now();
  std::size_t read = 0;
  {
    // Opens the file anew instead of going on with the objects of the write phase. The system's
    // file cache is not emptied in between, so the reads may come from memory.
    pstlib::shared_db_ptr db = pstlib::open_database(path);
    std::vector<unsigned char> buffer;
    for (unsigned int nid : ids) {
      pstlib::node n = db->lookup_node(nid);
      // The buffer is set to the node's own size before each read, so one buffer serves nodes and
      // subnodes of different lengths.
      buffer.resize(n->size());
      read += n->ensure_data_block().read(buffer, 0);
      for (pstlib::subnode_iterator it = n.subnode_begin(); it != n.subnode_end(); ++it) {
        pstlib::node sub = *it;
        buffer.resize(sub->size());
        read += sub->ensure_data_block().read(buffer, 0);
      }
    }
  }
  const double read_time = seconds_since(start);

  // The same bytes in the same order as above, each node's data followed by its three subnode
  // blocks, but with no structure around them.
  start = clock_type::now();
  {
    FILE* f = std::fopen(plain.c_str(), "wb");
    if (!f) return 1;
    for (unsigned int i = 0; i < nodes; ++i) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      for (unsigned int s = 0; s < subnodes; ++s) std::fwrite(sub_bytes.data(), 1, sub_bytes.size(), f);
    }
    std::fclose(f);
  }
  const double plain_write = seconds_since(start);
  start = clock_type::now();
  {
    FILE* f = std::fopen(plain.c_str(), "rb");
    if (!f) return 1;
    std::vector<unsigned char> buffer(size);
    // Reads in pieces of one node's data size, regardless of where the subnode bytes begin: 2400
    // full pieces with the defaults. A short last piece still counts as more than 0; the next call
    // returns 0 and ends the loop.
    while (std::fread(buffer.data(), 1, buffer.size(), f) > 0) {
    }
    std::fclose(f);
  }
  const double plain_read = seconds_since(start);

  const double mb = volume / (1024.0 * 1024.0);
  std::cout << nodes << " nodes x (" << size << " + " << subnodes << " x " << sub_size << ") bytes = " << mb
            << " MiB, read back " << read << " bytes\n";
  std::cout << "node layer: write+commit " << write_time << " s (" << mb / write_time << " MiB/s; commits "
            << commit_time << " s), read " << read_time << " s (" << mb / read_time << " MiB/s)\n";
  std::cout << "plain stdio: write " << plain_write << " s (" << mb / plain_write << " MiB/s), read " << plain_read
            << " s (" << mb / plain_read << " MiB/s)\n";
  // Only the plain file is deleted here; with a DIR given, the PST file stays there.
  std::remove(plain.c_str());
  // Exits with 0 only if the byte count read back equals the payload, otherwise with 2; 1 means
  // that the plain file could not be opened. The check covers the count, not the content.
  return read == volume ? 0 : 2;
}
