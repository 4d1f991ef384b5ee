// bench_ndb_commit [DIR [NODES [ansi|unicode [MAX_BYTES]]]]
//
// Creates an empty PST file in DIR (default: the current folder), writes
// NODES (default 100000) new nodes of 1 KB to MAX_BYTES (default 100 KB;
// uniform, fixed seed; below 16 KB the smallest is MAX_BYTES / 16),
// committing whenever more than 10000 blocks wait (as a conversion does) and
// once at the end, then copies the file with `cp` and flushes the copy to
// disk. Prints nodes per second, bytes per second and both times. Both files
// are removed at the end.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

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

}  // namespace

int main(int argc, char** argv) {
  platform::UseUtf8Paths();
  const std::string dir = argc > 1 ? argv[1] : ".";
  const unsigned long nodes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
  const bool ansi = argc > 3 && std::string(argv[3]) == "ansi";
  const std::size_t largest = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 100 * 1024;
  const std::size_t smallest = std::min<std::size_t>(1024, largest / 16);
  const std::string path = dir + "/bench_ndb_commit.pst";
  const std::string copy = dir + "/bench_ndb_commit_copy.pst";

  std::mt19937 random(20261221);
  std::vector<unsigned char> pool(1 << 20);
  for (unsigned char& b : pool) b = static_cast<unsigned char>(random());
  std::uniform_int_distribution<std::size_t> size_of(smallest, largest);

  pstlib::create_empty_pst(path, ansi ? pstlib::pst_format_ansi : pstlib::pst_format_unicode, pstlib::crypt_permute);
  unsigned long long bytes = 0;
  unsigned int commits = 0;
  double in_commits = 0;
  const clock_type::time_point start = clock_type::now();
  {
    pstlib::shared_db_ptr db = pstlib::open_database(path);
    for (unsigned long i = 0; i < nodes; ++i) {
      const std::size_t size = size_of(random);
      const std::size_t from = random() % (pool.size() - size);
      pstlib::node n = db->create_node(db->alloc_nid(pstlib::nid_type_normal_message));
      n->resize(size);
      n->write(std::vector<unsigned char>(pool.begin() + from, pool.begin() + from + size), 0, 0);
      n->save();
      bytes += size;
      if (db->needs_commit()) {
        const clock_type::time_point commit_start = clock_type::now();
        db->commit(true);
        in_commits += seconds_since(commit_start);
        ++commits;
      }
    }
    const clock_type::time_point commit_start = clock_type::now();
    db->commit(true);
    in_commits += seconds_since(commit_start);
    ++commits;
  }
  const double commit_time = seconds_since(start);
  const unsigned long long file_size = boost::filesystem::file_size(path);

  const clock_type::time_point copy_start = clock_type::now();
  const std::string command = "cp '" + path + "' '" + copy + "' && sync '" + copy + "'";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "cp failed\n");
    return 1;
  }
  const double copy_time = seconds_since(copy_start);

  std::printf("format           %s\n", ansi ? "ANSI" : "Unicode");
  std::printf("nodes            %lu (%zu to %zu bytes), %u commits\n", nodes, smallest, largest, commits);
  std::printf("data             %.1f MB, file %.1f MB\n", bytes / 1e6, file_size / 1e6);
  std::printf("write and commit %.2f s: %.0f nodes/s, %.1f MB/s of data\n", commit_time, nodes / commit_time,
              bytes / 1e6 / commit_time);
  std::printf("  in commit()     %.2f s (the rest: building and saving nodes, placing blocks)\n", in_commits);
  std::printf("cp + sync        %.2f s: %.1f MB/s of file\n", copy_time, file_size / 1e6 / copy_time);
  std::printf("ratio            %.2f\n", commit_time / copy_time);
  boost::filesystem::remove(path);
  boost::filesystem::remove(copy);
  return 0;
}
