#pragma once

// The heap-on-node ([MS-PST] 2.3.1; layout in heap_layout.h): the data of one
// node as a heap of variable-size items named by 32-bit heap ids (HIDs).
// Property contexts and table contexts live on one, and the BTH nodes are its
// items.
//
// A heap holds no state beyond its node: every operation reads the headers and
// page maps it needs and writes its changes back before it returns, so several
// heaps over one node always agree. Items are never freed; an item its client
// abandons keeps its bytes and its place.
//
// Always owned through a boost::shared_ptr (the BTH nodes opened on it share
// it); construct with `boost::shared_ptr<heap_impl> h(new heap_impl(...))`.

#include <array>
#include <cstddef>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include "pst/ltp/heap_layout.h"
#include "pst/ndb/node.h"

namespace pstlib {

typedef unsigned int heap_id;

// Selects the constructors that work on the caller's node itself.
struct share_node_t {};
const share_node_t share_node = share_node_t();

class heap_impl : public boost::enable_shared_from_this<heap_impl> {
 public:
  // Works on a copy of n (node::clone). A node without data gets the empty
  // heap of 18 bytes; otherwise bSig and bClientSig are checked.
  heap_impl(const node& n, unsigned char client_signature);
  // Works on n itself; checks bSig and bClientSig.
  heap_impl(const node& n, unsigned char client_signature, share_node_t);
  // Works on n itself; checks bSig only.
  heap_impl(const node& n, share_node_t);

  // Builds the empty heap on n itself. REQUIRES: n has no data yet.
  static boost::shared_ptr<heap_impl> create(const node& n, unsigned char client_signature);

  heap_impl(const heap_impl&) = delete;
  heap_impl& operator=(const heap_impl&) = delete;

  // A new zero-filled item, in the first page that takes it together with its
  // page-map slot and pad byte and still has an item index left (a page names
  // at most 2047 items), else in a new page. std::invalid_argument above 3580 bytes.
  heap_id allocate(std::size_t size);
  // The item with its new size: the same HID when resized in place, a new one
  // (old bytes not copied, old item left as it was) when it had to move, 0
  // for size 0 (the item is left as it was).
  heap_id re_allocate(heap_id id, std::size_t size);
  // 0 for HID 0.
  std::size_t size(heap_id id) const;
  // Fills the whole buffer from the item at offset; returns the count read.
  std::size_t read(std::vector<unsigned char>& buffer, heap_id id, std::size_t offset) const;
  // The whole item.
  std::vector<unsigned char> read(heap_id id) const;
  // Writes the whole buffer into the item at offset; never grows the item.
  void write(const std::vector<unsigned char>& buffer, heap_id id, std::size_t offset);

  // A new empty property-context BTHHEADER {0xB5, 2, 6, 0, 0}; returns its HID.
  heap_id create_bth();

  // HNHDR hidUserRoot and bClientSig.
  heap_id get_root_id() const;
  void set_root_id(heap_id id);
  unsigned char get_client_signature() const;

  node& get_node() { return m_node; }
  const node& get_node() const { return m_node; }

 private:
  struct page_map {
    unsigned int ib_hnpm = 0;
    unsigned int c_alloc = 0;
    unsigned int c_free = 0;
    std::vector<unsigned int> rgib_alloc;  // c_alloc + 1 offsets
  };
  // A page map read into the caller's buffer, for the lookups that need only
  // a few of its offsets (every item read and write goes through one).
  struct page_map_bytes {
    unsigned int ib_hnpm = 0;
    unsigned int c_alloc = 0;
    const unsigned char* bytes = nullptr;  // cAlloc, cFree, rgibAlloc
    unsigned int offset(unsigned int index) const;  // rgibAlloc[index], index <= c_alloc
  };
  // Fits the largest page map a writer makes: cAlloc, cFree and
  // heap_max_items_per_page + 1 offsets.
  static const std::size_t page_map_buffer_size =
      disk::heap_page_map_fixed_size + 2 * (disk::heap_max_items_per_page + 1);

  struct create_t {};
  heap_impl(const node& n, unsigned char client_signature, create_t);
  void create_empty(unsigned char client_signature);
  // Where item id is: its page, its offset in the page and its size. REQUIRES: id != 0.
  struct item_place {
    unsigned int page = 0;
    std::size_t start = 0;
    std::size_t size = 0;
  };
  item_place locate(heap_id id) const;
  void check_signatures(bool check_client, unsigned char client_signature) const;

  std::size_t page_capacity() const { return m_page_capacity; }
  unsigned int page_count() const;
  std::size_t page_length(unsigned int page) const;
  std::size_t page_offset(unsigned int page) const { return page * page_capacity(); }
  unsigned int read_u16(unsigned int page, std::size_t offset) const;

  unsigned int find_page(std::size_t size);
  bool page_takes(unsigned int page, unsigned char level, std::size_t size) const;
  unsigned int append_page(unsigned int page);
  page_map read_page_map(unsigned int page) const;
  // False, with nothing read, when the map does not fit the buffer; throws
  // as read_page_map does for a map beyond its page.
  bool read_page_map(unsigned int page, unsigned char (&buffer)[page_map_buffer_size], page_map_bytes& map) const;
  unsigned char compute_fill_level(unsigned int page, std::size_t used_length, unsigned int c_alloc) const;
  void update_fill_level(unsigned int page, std::size_t used_length, unsigned int c_alloc);
  void write_page_header(unsigned int page, std::size_t used_length, unsigned int ib_hnpm, unsigned int c_alloc);
  void write_page_tail(unsigned int page, std::size_t from, std::vector<unsigned char>& tail, std::size_t ib_hnpm,
                       unsigned int c_free, const std::vector<unsigned int>& map);

  // A fill level that went down (the page has more room): the searches may
  // have to look at that page's group again.
  void note_level_change(unsigned int page, unsigned char old_level, unsigned char new_level);

  node m_node;                  // the node whose data this heap manages
  std::size_t m_page_capacity;  // bytes of one page: a constant of the file's format
  // By fill level l: the first group of pages (one fill array each) that may
  // hold a page of level l or less; the groups before it held none when this
  // heap last looked. Levels only rise as items are added, so find_page still
  // finds the first page that takes an item, without reading every fill array
  // of a large heap again for each allocation.
  std::array<unsigned int, disk::heap_fill_level_full + 1> m_first_group;
};

typedef boost::shared_ptr<heap_impl> heap_ptr;

}  // namespace pstlib
