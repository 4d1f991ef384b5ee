/*
 * Reads, writes and resizes a node's data by linear offset, passing each access to the node's data
 * block tree. Reads and writes share one rule: a count of 0 returns before the tree is loaded, and
 * the range is tested against the total size before a byte moves. Writing never extends the data,
 * so a caller resizes first.
 */
#include "pst/ltp/node_data.h"

#include <stdexcept>

#include "pst/ndb/external_block.h"

namespace pstlib {

namespace {
// Takes the data tree already loaded: every heap read and write comes through
// here, and each load of the tree takes the node's lock.
void check_range(const data_block& data, std::size_t offset, std::size_t count) {
  if (offset + count > data.get_total_size()) throw std::out_of_range("node data access beyond its size");
}
}  // namespace

unsigned int node_id(const node& n) { return n->get_id(); }

std::size_t node_data_size(const node& n) { return n->size(); }

std::size_t node_page_capacity(const node& n) { return n->ensure_data_block().get_page(0)->get_max_size(); }

unsigned int node_page_count(const node& n) {
  // Rounds up, and counts an empty node as one page: with a capacity of 8176, 8176 bytes give 1
  // page and 8177 give 2.
  const std::size_t size = n->size();
  const std::size_t capacity = node_page_capacity(n);
  return static_cast<unsigned int>(size == 0 ? 1 : (size + capacity - 1) / capacity);
}

void node_data_resize(const node& n, std::size_t size) { n->resize(size); }

void node_data_read(const node& n, std::size_t offset, unsigned char* destination, std::size_t count) {
  if (count == 0) return;
  data_block& data = n->ensure_data_block();
  check_range(data, offset, count);
  data.read_raw(destination, count, offset);
}

void node_data_write(const node& n, std::size_t offset, const unsigned char* source, std::size_t count) {
  if (count == 0) return;
  boost::shared_ptr<data_block>& holder = n->get_data_block_holder();
  data_block& data = *holder;
  check_range(data, offset, count);
  data.write_raw(source, count, offset, holder);
}

std::vector<unsigned char> node_data_read_all(const node& n) {
  std::vector<unsigned char> bytes(n->size());
  node_data_read(n, 0, bytes.data(), bytes.size());
  return bytes;
}

std::size_t node_data_read_some(const node& n, std::size_t offset, unsigned char* destination, std::size_t count) {
  data_block& data = n->ensure_data_block();
  const std::size_t size = data.get_total_size();
  // This test comes first so that size - offset below cannot wrap; with size 100, offset 90 and
  // count 20, 10 bytes are copied.
  if (offset >= size || count == 0) return 0;
  return data.read_raw(destination, std::min(count, size - offset), offset);
}

}  // namespace pstlib
