// Times what a conversion asks of the lists-and-tables layer: contents-table
// rows with text cells, and message property contexts with bodies, written
// into a new Unicode file and committed; compared with writing the same
// value bytes to a plain file.
//
//   bench_ltp_tables [OUTPUT_DIR] [MESSAGES]
//
// Without OUTPUT_DIR, the files go into a fresh temporary folder removed at
// the end.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "bench/support/BenchTempDir.h"
#include "platform/utf8_paths.h"
#include "pst/ltp/property_bag.h"
#include "pst/ltp/property_types.h"
#include "pst/ltp/table.h"
#include "pst/messaging/property_tags.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/empty_file.h"
#include "pst/ndb/header.h"
#include "pst/ndb/ids.h"

using namespace pstlib;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Builds `length` UTF-16 characters, low byte first: the letter goes into each even byte and the
// odd bytes keep the zero they were filled with, so the result is twice `length` bytes. The seed
// shifts the alphabet, so neighbouring messages differ: seed 25 starts with 'z', then wraps to
// 'a'.
std::vector<unsigned char> text_bytes(std::size_t length, unsigned int seed) {
  std::vector<unsigned char> bytes(length * 2, 0);
  for (std::size_t i = 0; i < length; ++i) bytes[2 * i] = static_cast<unsigned char>('a' + (seed + i) % 26);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  platform::UseUtf8Paths();
  const bench_support::BenchTempDir temp("bench-ltp-tables");
  const boost::filesystem::path dir = argc > 1 ? boost::filesystem::path(argv[1]) : temp.Path();
  const unsigned int messages = argc > 2 ? static_cast<unsigned int>(std::stoul(argv[2])) : 20000;
  const std::string path = (dir / "bench-ltp-tables.pst").string();
  create_empty_pst(path, pst_format_unicode, crypt_permute);

  unsigned long long value_bytes = 0;

  // The empty file already exists at this point, so its creation is not timed; opening it is.
  const auto start = std::chrono::steady_clock::now();
  boost::shared_ptr<db_context> db(new database_impl<unsigned long long>(path));
  node contents_node = db->create_node(db->alloc_nid(nid_type_contents_table));
  table_ptr contents = create_table_context(contents_node);
  // The columns are set up before the first row. The loop below fills five of them; it sets no
  // cell for the row id and row version columns.
  for (unsigned int tag : {tag_ltp_row_id, tag_ltp_row_ver, tag_subject, tag_sender_name, tag_message_size,
                           tag_message_flags, tag_message_delivery_time})
    contents->add_column(tag);
  for (unsigned int m = 0; m < messages; ++m) {
    const unsigned int nid = db->alloc_nid(nid_type_normal_message);
    property_bag bag(db->create_node(nid));
    const std::vector<unsigned char> subject = text_bytes(40, m), sender = text_bytes(20, m), body = text_bytes(2000, m);
    bag.write_prop_bytes(tag_subject, subject);
    bag.write_prop_bytes(tag_sender_name, sender);
    bag.write_prop_bytes(tag_body, body);
    bag.get_node()->save();
    // The row is added under the message's own node ID, which ties it to that message. The
    // returned index addresses the cells set below.
    const unsigned int row = contents->add_row(nid);
    contents->set_cell_bytes(row, tag_subject, subject);
    contents->set_cell_bytes(row, tag_sender_name, sender);
    contents->set_cell_value(row, tag_message_size, body.size());
    contents->set_cell_value(row, tag_message_flags, 1);
    contents->set_cell_value(row, tag_message_delivery_time, 0x01CB13D0D8B42100ull + m);
    // Subject and sender count twice, once in the property bag and once in the row; the last 16
    // are the fixed-size cells, 4 + 4 + 8. Here that is 2 * 80 + 2 * 40 + 4000 + 16 = 4256 bytes
    // per message.
    value_bytes += 2 * subject.size() + 2 * sender.size() + body.size() + 16;
    if (db->needs_commit()) db->commit(true);
  }
  // The table is saved once, after its last row and before the closing commit, so that this commit
  // covers it.
  contents->save();
  db->commit(true);
  db.reset();
  const double pst_seconds = seconds_since(start);

  const std::string plain = (dir / "bench-ltp-tables.bin").string();
  const auto copy_start = std::chrono::steady_clock::now();
  FILE* out = std::fopen(plain.c_str(), "wb");
  // Every message adds the same number of bytes, so the division is exact and `messages` chunks of
  // 4256 bytes make up `value_bytes` again.
  std::vector<unsigned char> chunk(value_bytes / messages);
  for (unsigned int m = 0; m < messages; ++m) std::fwrite(chunk.data(), 1, chunk.size(), out);
  // This hands the data to the operating system and does not wait for the disk, so the plain time
  // holds no sync.
  std::fflush(out);
  std::fclose(out);
  const double copy_seconds = seconds_since(copy_start);

  std::printf("messages %u, value bytes %llu, file %llu bytes\n", messages, value_bytes,
              static_cast<unsigned long long>(boost::filesystem::file_size(path)));
  std::printf("lists and tables: %.3f s (%.1f MB/s of values); plain write of the same bytes: %.3f s\n", pst_seconds,
              value_bytes / pst_seconds / 1e6, copy_seconds);
  boost::filesystem::remove(plain);
  return 0;
}
