/*
 * Keeps variable-size items in the data of one node, cut into pages, and names an item by an id
 * made of its page and a 1-based index there. A lookup goes from the id to the map at the end of
 * the page, whose neighbouring offsets bound the item. Adding an item picks a page through the
 * fill levels stored in page headers; adding and resizing in place both rewrite the page from the
 * first changed byte, map and level included. Page maps are read afresh from the node, while
 * m_first_group remembers where searches may start. A resize can change an item's id, so callers
 * keep the returned one.
 */
#include "pst/ltp/heap.h"

#include <algorithm>
#include <stdexcept>

#include "pst/ltp/bth_header.h"
#include "pst/ltp/node_data.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/little_endian.h"

namespace pstlib {

namespace {

// 13 becomes 14 and 14 stays 14; page maps are placed at even offsets this way.
std::size_t round_up_even(std::size_t value) { return (value + 1) & ~static_cast<std::size_t>(1); }

// A map has one offset more than it has items, the last one being the end of the last item: three
// items take four offsets, 8 bytes after the fixed part.
std::size_t page_map_size(unsigned int c_alloc) { return disk::heap_page_map_fixed_size + 2 * (c_alloc + 1); }

// A level admits an item only when the item, its page-map slot and a pad byte
// fit into the least free space the level stands for.
bool level_admits_item(unsigned char level, std::size_t size) {
  return size + 2 + 1 <= disk::heap_fill_level_floor[level];
}

// Growth in place needs no new page-map slot.
bool level_admits_growth(unsigned char level, std::size_t delta) {
  // Strictly less, so that one byte is left for the pad that rounding the new end up to even may
  // add.
  return delta < disk::heap_fill_level_floor[level];
}

void check_item_size(std::size_t size) {
  if (size > disk::heap_max_item_size) throw std::invalid_argument("size exceeding max heap allocation size");
}

// The highest (fullest) level whose pages still admit an item of this size.
unsigned char fullest_level_admitting(std::size_t size) {
  // Level 0 is returned without being tested, so the result alone does not promise a fit;
  // page_takes still checks the page.
  unsigned char level = 0;
  while (level + 1 < disk::heap_fill_level_full && level_admits_item(static_cast<unsigned char>(level + 1), size))
    ++level;
  return level;
}

// Pages are searched in groups, one fill array each: the HNHDR's for pages 0
// to 7, then each bitmap page's for itself and the 127 pages after it.
unsigned int group_of_page(unsigned int page) {
  // Pages 8 to 135 give group 1 and page 136 gives group 2.
  return page < disk::heap_first_bitmap_page ? 0 : 1 + (page - disk::heap_first_bitmap_page) / disk::heap_pages_per_bitmap;
}

// Group 2 starts at page 8 + 128 = 136, the bitmap page that holds its fill array.
unsigned int first_page_of_group(unsigned int group) {
  return group == 0 ? 0 : disk::heap_first_bitmap_page + (group - 1) * disk::heap_pages_per_bitmap;
}

// Two pages share a fill byte: 0x3A means level 10 for the even page and level 3 for the odd one.
// Groups start at even pages, so the parity of the absolute page number also tells the place
// within the group's array.
unsigned char level_of_page(unsigned int page, unsigned char fill_byte) {
  return (page % 2 == 0) ? (fill_byte & 0x0F) : (fill_byte >> 4);
}

}  // namespace

// Works on a clone of the node, whereas the constructors below hold n's own implementation object.
// A node without data becomes an empty heap; one with data must carry both expected signatures.
// The zeroed m_first_group makes the first searches start at group 0.
heap_impl::heap_impl(const node& n, unsigned char client_signature)
    : m_node(n.clone()), m_page_capacity(node_page_capacity(m_node)), m_first_group() {
  if (node_data_size(m_node) == 0)
    create_empty(client_signature);
  else
    check_signatures(true, client_signature);
}

heap_impl::heap_impl(const node& n, unsigned char client_signature, share_node_t)
    : m_node(n.get_impl()), m_page_capacity(node_page_capacity(m_node)), m_first_group() {
  check_signatures(true, client_signature);
}

// Accepts a heap of any client signature; the 0 passed on is ignored because the client check is
// off.
heap_impl::heap_impl(const node& n, share_node_t)
    : m_node(n.get_impl()), m_page_capacity(node_page_capacity(m_node)), m_first_group() {
  check_signatures(false, 0);
}

// Does not look at what the node holds: create_empty cuts the data down to one empty page and
// overwrites its start.
heap_impl::heap_impl(const node& n, unsigned char client_signature, create_t)
    : m_node(n.get_impl()), m_page_capacity(node_page_capacity(m_node)), m_first_group() {
  create_empty(client_signature);
}

boost::shared_ptr<heap_impl> heap_impl::create(const node& n, unsigned char client_signature) {
  return boost::shared_ptr<heap_impl>(new heap_impl(n, client_signature, create_t()));
}

void heap_impl::create_empty(unsigned char client_signature) {
  std::vector<unsigned char> image(disk::heap_header_size + page_map_size(0), 0);
  // The first two bytes of a page give the offset of its page map, which directly follows the
  // header while there are no items.
  write_le<unsigned short>(&image[0], static_cast<unsigned short>(disk::heap_header_size));
  image[disk::heap_header_sig_offset] = disk::heap_signature;
  image[disk::heap_header_client_sig_offset] = client_signature;
  // Even an empty map holds one offset, the place where the first item will start. The two counts
  // before it stay zero.
  write_le<unsigned short>(&image[disk::heap_header_size + 4], static_cast<unsigned short>(disk::heap_header_size));
  node_data_resize(m_node, image.size());
  node_data_write(m_node, 0, image.data(), image.size());
}

void heap_impl::check_signatures(bool check_client, unsigned char client_signature) const {
  unsigned char header[disk::heap_header_size];
  node_data_read(m_node, 0, header, sizeof header);
  const unsigned char sig = header[disk::heap_header_sig_offset];
  // Tested before the client signature, so that a node which is no heap at all is reported as such
  // and not as a heap of the wrong kind.
  if (sig != disk::heap_signature)
    throw sig_mismatch("invalid heap_sig", 0, node_id(m_node), sig, disk::heap_signature);
  const unsigned char client = header[disk::heap_header_client_sig_offset];
  if (check_client && client != client_signature)
    throw sig_mismatch("invalid client_sig", 0, node_id(m_node), client, client_signature);
}

unsigned int heap_impl::page_count() const {
  const std::size_t size = node_data_size(m_node);
  // Rounds up, so with a capacity of 1000 a node of 1001 bytes has two pages. A node without data
  // still counts as one page.
  return static_cast<unsigned int>(size == 0 ? 1 : (size + m_page_capacity - 1) / m_page_capacity);
}

std::size_t heap_impl::page_length(unsigned int page) const {
  const std::size_t total = node_data_size(m_node);
  const std::size_t start = page_offset(page);
  if (start >= total) throw std::out_of_range("heap page beyond the node's data");
  // The last page may be shorter than the capacity: 2500 bytes at a capacity of 1000 leave 500 for
  // page 2. The check above keeps the subtraction from wrapping.
  return std::min(page_capacity(), total - start);
}

unsigned int heap_impl::read_u16(unsigned int page, std::size_t offset) const {
  unsigned char bytes[2];
  node_data_read(m_node, page_offset(page) + offset, bytes, 2);
  return read_le<unsigned short>(bytes);
}

heap_impl::page_map heap_impl::read_page_map(unsigned int page) const {
  page_map map;
  unsigned char buffer[page_map_buffer_size];
  page_map_bytes view;
  // Tries the fixed buffer first. When the rest of the page is too large for it, the code below
  // reads the map into allocated memory with the same length checks.
  if (read_page_map(page, buffer, view)) {
    map.ib_hnpm = view.ib_hnpm;
    map.c_alloc = view.c_alloc;
    map.c_free = read_le<unsigned short>(&view.bytes[2]);
    map.rgib_alloc.reserve(map.c_alloc + 2);  // one spare: allocate appends the new item's end
    for (unsigned int i = 0; i <= map.c_alloc; ++i) map.rgib_alloc.push_back(view.offset(i));
    return map;
  }
  map.ib_hnpm = read_u16(page, 0);
  const std::size_t length = page_length(page);
  if (length < map.ib_hnpm + disk::heap_page_map_fixed_size) throw std::length_error("page_map_offset > node size");
  // Every item lookup reads a page map: the counts and the offsets after them
  // come in one read of the rest of the page, where the map ends.
  std::vector<unsigned char> bytes(length - map.ib_hnpm);
  node_data_read(m_node, page_offset(page) + map.ib_hnpm, bytes.data(), bytes.size());
  map.c_alloc = read_le<unsigned short>(&bytes[0]);
  map.c_free = read_le<unsigned short>(&bytes[2]);
  const std::size_t offsets_size = 2 * (map.c_alloc + 1);
  // c_alloc comes from the node's data, so it is held against the bytes really read before any
  // offset is decoded.
  if (bytes.size() < disk::heap_page_map_fixed_size + offsets_size) throw std::length_error("page_map_offset > node size");
  map.rgib_alloc.resize(map.c_alloc + 1);
  for (unsigned int i = 0; i <= map.c_alloc; ++i)
    map.rgib_alloc[i] = read_le<unsigned short>(&bytes[disk::heap_page_map_fixed_size + 2 * i]);
  return map;
}

// Makes no range check. An index up to and including c_alloc is valid, since the map has one more
// offset than items.
unsigned int heap_impl::page_map_bytes::offset(unsigned int index) const {
  return read_le<unsigned short>(bytes + disk::heap_page_map_fixed_size + 2 * index);
}

bool heap_impl::read_page_map(unsigned int page, unsigned char (&buffer)[page_map_buffer_size],
                              page_map_bytes& map) const {
  map.ib_hnpm = read_u16(page, 0);
  const std::size_t length = page_length(page);
  if (length < map.ib_hnpm + disk::heap_page_map_fixed_size) throw std::length_error("page_map_offset > node size");
  const std::size_t available = length - map.ib_hnpm;
  // False is not an error: the rest of the page does not fit the buffer and the caller must use
  // the other overload. At this point ib_hnpm is the one field of map that has been set.
  if (available > page_map_buffer_size) return false;
  node_data_read(m_node, page_offset(page) + map.ib_hnpm, buffer, available);
  map.c_alloc = read_le<unsigned short>(buffer);
  if (available < disk::heap_page_map_fixed_size + 2 * (map.c_alloc + 1))
    throw std::length_error("page_map_offset > node size");
  // The view points into the caller's buffer and is valid no longer than that buffer.
  map.bytes = buffer;
  return true;
}

heap_impl::item_place heap_impl::locate(heap_id id) const {
  item_place place;
  place.page = disk::hid_page(id);
  if (place.page >= page_count()) throw std::length_error("page_map_offset > node size");
  unsigned int first = 0, last = 0, ib_hnpm = 0;
  const unsigned int index = disk::hid_index(id);
  unsigned char buffer[page_map_buffer_size];
  page_map_bytes view;
  if (read_page_map(place.page, buffer, view)) {
    // Index 0 must be refused here, as index - 1 would wrap. With offsets 12, 20, 26, item 2
    // starts at 20 and has 6 bytes.
    if (index == 0 || index > view.c_alloc) throw std::length_error("index > num_allocs");
    first = view.offset(index - 1);
    last = view.offset(index);
    ib_hnpm = view.ib_hnpm;
  } else {
    const page_map map = read_page_map(place.page);
    if (index == 0 || index > map.c_alloc) throw std::length_error("index > num_allocs");
    first = map.rgib_alloc[index - 1];
    last = map.rgib_alloc[index];
    ib_hnpm = map.ib_hnpm;
  }
  // A descending pair would wrap the unsigned size to a huge value, and an end beyond ib_hnpm
  // would let a write reach into the page map. Equal offsets are fine and give an empty item.
  if (last < first || last > ib_hnpm) throw database_corrupt("heap item beyond its page map");
  place.start = first;
  place.size = last - first;
  return place;
}

// Id 0 stands for no item. Its size of 0 makes read return an empty vector and re_allocate turn to
// a fresh allocation.
std::size_t heap_impl::size(heap_id id) const { return id == 0 ? 0 : locate(id).size; }

namespace {
void check_access(std::size_t buffer, std::size_t offset, std::size_t item_size) {
  if (buffer > item_size) throw std::length_error("buffer.size() > size()");
  if (offset > item_size) throw std::length_error("offset > size()");
  // Both parts are at most item_size by now, so the sum cannot wrap. An offset equal to the item
  // size passes with an empty buffer.
  if (buffer + offset > item_size) throw std::length_error("size + offset > size()");
}
}  // namespace

// The size of the buffer says how much to read, and it is filled completely or the call throws.
// For an item of 8 bytes, 4 bytes at offset 4 pass and 4 bytes at offset 5 raise
// std::length_error.
std::size_t heap_impl::read(std::vector<unsigned char>& buffer, heap_id id, std::size_t offset) const {
  if (id == 0) {
    check_access(buffer.size(), offset, 0);
    return 0;
  }
  const item_place place = locate(id);
  check_access(buffer.size(), offset, place.size);
  if (buffer.empty()) return 0;
  node_data_read(m_node, page_offset(place.page) + place.start + offset, buffer.data(), buffer.size());
  return buffer.size();
}

std::vector<unsigned char> heap_impl::read(heap_id id) const {
  std::vector<unsigned char> bytes(size(id));
  read(bytes, id, 0);
  return bytes;
}

// Writes inside the item's present size and never grows it; a longer content needs re_allocate
// first, as write_records in bth_node.h does.
void heap_impl::write(const std::vector<unsigned char>& buffer, heap_id id, std::size_t offset) {
  if (id == 0) {
    check_access(buffer.size(), offset, 0);
    return;
  }
  const item_place place = locate(id);
  check_access(buffer.size(), offset, place.size);
  if (buffer.empty()) return;
  node_data_write(m_node, page_offset(place.page) + place.start + offset, buffer.data(), buffer.size());
}

// Beyond what the level says, the page must really take the item: a level may
// come from another writer, and a page may have run out of item indexes.
bool heap_impl::page_takes(unsigned int page, unsigned char level, std::size_t size) const {
  if (!level_admits_item(level, size)) return false;
  unsigned int c_alloc = 0, items_end = 0;
  unsigned char buffer[page_map_buffer_size];
  page_map_bytes view;
  if (read_page_map(page, buffer, view)) {
    c_alloc = view.c_alloc;
    items_end = view.offset(c_alloc);
  } else {
    const page_map map = read_page_map(page);
    c_alloc = map.c_alloc;
    items_end = map.rgib_alloc[c_alloc];
  }
  if (c_alloc >= disk::heap_max_items_per_page) return false;
  // Measures the page as it would be with the item added. Items ending at 101 and a size of 10
  // give 111, rounded to 112, plus a map with one more offset.
  const std::size_t used = round_up_even(items_end + size) + page_map_size(c_alloc + 1);
  return used <= page_capacity();
}

// Reads one fill array per group of pages, from the first group that may
// hold a page of the level the item needs.
unsigned int heap_impl::find_page(std::size_t size) {
  const unsigned int count = page_count();
  const unsigned char needed = fullest_level_admitting(size);
  // The hint is kept per needed level, since the same pages admit items of that level. It decides
  // where to start, not whether a page fits: page_takes tests the candidates, so a hint too far on
  // costs space but cannot overfill a page.
  unsigned int group = m_first_group[needed];
  for (unsigned int base = first_page_of_group(group); base < count; base = first_page_of_group(++group)) {
    const bool header = base == 0;
    const unsigned int pages = header ? disk::heap_first_bitmap_page : disk::heap_pages_per_bitmap;
    unsigned char fill[disk::heap_fill_bytes_in_bitmap];
    const std::size_t fill_bytes = header ? disk::heap_fill_bytes_in_header : disk::heap_fill_bytes_in_bitmap;
    node_data_read(m_node, page_offset(base) + (header ? disk::heap_header_fill_offset : disk::heap_bitmap_fill_offset),
                   fill, fill_bytes);
    // The array also has room for pages that do not exist yet, so the loop stops at count. Page
    // 139 in the group starting at 136 is the high nibble of byte 1.
    for (unsigned int page = base; page < std::min(count, base + pages); ++page) {
      if (page_takes(page, level_of_page(page, fill[(page - base) / 2]), size)) {
        m_first_group[needed] = group;
        return page;
      }
    }
  }
  // The new page is not put to page_takes; allocate has bounded the size with check_item_size
  // before the search.
  const unsigned int page = append_page(count);
  m_first_group[needed] = group_of_page(page);
  return page;
}

void heap_impl::note_level_change(unsigned int page, unsigned char old_level, unsigned char new_level) {
  // Only a lower level, meaning more free space, can make a skipped page usable again. A rise
  // needs no action, because page_takes turns the page down.
  if (new_level >= old_level) return;
  const unsigned int group = group_of_page(page);
  // All hints move back, because a page serves searches for its own level and for fuller ones. For
  // the others this costs no more than some extra reads.
  for (unsigned int& first : m_first_group) first = std::min(first, group);
}

unsigned int heap_impl::append_page(unsigned int page) {
  // A bitmap page carries the fill array of its group in its header, so its items start after that
  // array.
  const std::size_t header = disk::is_bitmap_page(page) ? disk::heap_bitmap_header_size : disk::heap_page_header_size;
  std::vector<unsigned char> image(header + page_map_size(0), 0);
  write_le<unsigned short>(&image[0], static_cast<unsigned short>(header));
  write_le<unsigned short>(&image[header + 4], static_cast<unsigned short>(header));
  // This also stretches the page before to its full capacity, so that the new one begins on a page
  // boundary. The level of the new page is set later, when allocate calls write_page_tail.
  node_data_resize(m_node, page * page_capacity() + image.size());
  node_data_write(m_node, page_offset(page), image.data(), image.size());
  return page;
}

unsigned char heap_impl::compute_fill_level(unsigned int page, std::size_t used_length, unsigned int c_alloc) const {
  const std::size_t capacity = page_capacity();
  // A used length above the capacity counts as no free space instead of wrapping.
  unsigned char level = disk::fill_level_for_free_space(used_length < capacity ? capacity - used_length : 0);
  // A page without free item indexes is marked full whatever space it has, so that searches pass
  // over it.
  if (c_alloc >= disk::heap_max_items_per_page) level = disk::heap_fill_level_full;
  // The level is returned already in the nibble of its page, ready to be merged: level 5 gives
  // 0x05 for an even page and 0x50 for an odd one.
  return (page % 2 == 0) ? level : static_cast<unsigned char>(level << 4);
}

void heap_impl::update_fill_level(unsigned int page, std::size_t used_length, unsigned int c_alloc) {
  const unsigned char nibble = compute_fill_level(page, used_length, c_alloc);
  const unsigned char mask = (page % 2 == 0) ? 0x0F : 0xF0;
  std::size_t byte_offset;
  if (page < disk::heap_first_bitmap_page) {
    byte_offset = disk::heap_header_fill_offset + page / 2;
  } else {
    const unsigned int base =
        disk::heap_first_bitmap_page +
        disk::heap_pages_per_bitmap * ((page - disk::heap_first_bitmap_page) / disk::heap_pages_per_bitmap);
    // Page 139 has base 136, so its level is in byte (139 - 136) / 2 = 1 of the array in page 136.
    byte_offset = page_offset(base) + disk::heap_bitmap_fill_offset + (page - base) / 2;
  }
  unsigned char byte;
  node_data_read(m_node, byte_offset, &byte, 1);
  const unsigned char old_level = level_of_page(page, byte);
  // The other nibble is the level of the neighbouring page and must survive the write.
  byte = static_cast<unsigned char>((byte & ~mask) | nibble);
  node_data_write(m_node, byte_offset, &byte, 1);
  note_level_change(page, old_level, level_of_page(page, byte));
}

void heap_impl::write_page_header(unsigned int page, std::size_t used_length, unsigned int ib_hnpm,
                                  unsigned int c_alloc) {
  unsigned char bytes[2];
  write_le<unsigned short>(bytes, static_cast<unsigned short>(ib_hnpm));
  node_data_write(m_node, page_offset(page), bytes, 2);
  if (page == 0 || disk::is_bitmap_page(page)) {
    // The page's own level is the low nibble of the first byte of its fill array.
    const std::size_t own_fill =
        page_offset(page) + (page == 0 ? disk::heap_header_fill_offset : disk::heap_bitmap_fill_offset);
    unsigned char fill;
    node_data_read(m_node, own_fill, &fill, 1);
    const unsigned char old_level = fill & 0x0F;
    // The high nibble belongs to the next page and is kept. Page 0 and the bitmap pages are even,
    // so the computed level is already in the low nibble.
    fill = static_cast<unsigned char>((fill & 0xF0) | compute_fill_level(page, used_length, c_alloc));
    node_data_write(m_node, own_fill, &fill, 1);
    note_level_change(page, old_level, fill & 0x0F);
  } else {
    update_fill_level(page, used_length, c_alloc);
  }
}

// Writes the page from `from` to its used length: `tail` holds those bytes
// up to the page map, which follows from `map` (offsets rgibAlloc).
void heap_impl::write_page_tail(unsigned int page, std::size_t from, std::vector<unsigned char>& tail,
                                std::size_t ib_hnpm, unsigned int c_free, const std::vector<unsigned int>& map) {
  const unsigned int c_alloc = static_cast<unsigned int>(map.size() - 1);
  const std::size_t used = ib_hnpm + page_map_size(c_alloc);
  // The zeros added here are whatever the caller left out: the bytes of a new item, the pad and
  // the room for the map.
  tail.resize(used - from, 0);
  unsigned char* at = &tail[ib_hnpm - from];
  write_le<unsigned short>(at, static_cast<unsigned short>(c_alloc));
  write_le<unsigned short>(at + 2, static_cast<unsigned short>(c_free));
  for (unsigned int i = 0; i <= c_alloc; ++i) write_le<unsigned short>(at + 4 + 2 * i, static_cast<unsigned short>(map[i]));
  // The node ends where its last page ends, so it grows or shrinks with that page, and it must
  // have grown before the tail is written. Other pages keep their full length, because the page
  // after them starts at a fixed offset.
  if (page + 1 == page_count()) node_data_resize(m_node, page_offset(page) + used);
  write_page_header(page, used, static_cast<unsigned int>(ib_hnpm), c_alloc);
  node_data_write(m_node, page_offset(page) + from, tail.data(), tail.size());
}

// Puts the item, filled with zeros, behind the last one on the page. It takes the next index, so
// the ids of the items already there stay valid.
heap_id heap_impl::allocate(std::size_t size) {
  check_item_size(size);
  const unsigned int page = find_page(size);
  page_map map = read_page_map(page);
  const std::size_t items_end = map.rgib_alloc[map.c_alloc];
  map.rgib_alloc.push_back(static_cast<unsigned int>(items_end + size));
  // Items ending at 25 and a size of 6 give an end of 31; the map then starts at 32 with one pad
  // byte before it.
  const std::size_t ib_hnpm = round_up_even(items_end + size);
  std::vector<unsigned char> tail;  // the new item's zero bytes, the pad, the map
  tail.reserve(ib_hnpm + page_map_size(map.c_alloc + 1) - items_end);
  write_page_tail(page, items_end, tail, ib_hnpm, map.c_free, map.rgib_alloc);
  return disk::make_hid(page, map.c_alloc + 1);
}

// Returns the id to use from now on: the same one after a resize in place, a new one when the item
// goes elsewhere, 0 when new_size is 0. A new item holds zeros, not the old content, so after a
// change of id the caller must write everything again, as write_records in bth_node.h does.
heap_id heap_impl::re_allocate(heap_id id, std::size_t new_size) {
  check_item_size(new_size);
  const std::size_t old_size = size(id);
  if (new_size == old_size) return id;
  // The page is not touched: the item's bytes and index stay taken, and the caller drops the id.
  if (new_size == 0) return 0;
  if (old_size == 0) return allocate(new_size);

  const unsigned int page = disk::hid_page(id);
  const unsigned int index = disk::hid_index(id);
  page_map map = read_page_map(page);
  const std::size_t items_end = map.rgib_alloc[map.c_alloc];
  if (new_size > old_size) {
    const std::size_t used = items_end + page_map_size(map.c_alloc);
    const std::size_t free_bytes = used < page_capacity() ? page_capacity() - used : 0;
    // Judged by the floor of the page's level, not by the exact free bytes, so an item may move
    // although it would just have fitted.
    if (!level_admits_growth(disk::fill_level_for_free_space(free_bytes), new_size - old_size))
      return allocate(new_size);
  }

  const std::size_t start = map.rgib_alloc[index - 1];
  if (start > map.ib_hnpm || start + old_size > map.ib_hnpm || start + old_size > items_end)
    throw std::invalid_argument("invalid heap id");
  // Bytes before start + min(old, new) stay; the items after this one move.
  const std::size_t kept_end = start + std::min(old_size, new_size);
  // Unsigned, and kept from wrapping by the check of start + old_size against items_end above.
  const std::size_t later = items_end - start - old_size;
  const std::size_t ib_hnpm = round_up_even(items_end - old_size + new_size);
  std::vector<unsigned char> tail;
  // Room for all write_page_tail writes: the items, the pad and the map.
  tail.reserve(ib_hnpm + page_map_size(map.c_alloc) - kept_end);
  // With offsets 12, 20, 26, 30, growing item 2 from 6 to 10 bytes keeps everything before 26. The
  // tail then has 4 zero bytes for the growth and the 4 bytes of item 3, and the offsets become
  // 12, 20, 30, 34.
  tail.resize(start + new_size - kept_end + later, 0);
  // The later items are in memory before the page is written, so their old and new places may
  // overlap.
  if (later > 0) node_data_read(m_node, page_offset(page) + start + old_size, &tail[start + new_size - kept_end], later);
  // Starts at index, the end of the resized item; its start at index - 1 stays.
  for (unsigned int j = index; j <= map.c_alloc; ++j)
    map.rgib_alloc[j] = static_cast<unsigned int>(map.rgib_alloc[j] - old_size + new_size);
  write_page_tail(page, kept_end, tail, ib_hnpm, map.c_free, map.rgib_alloc);
  // The items moved along keep their ids too, as an id names a page and an index, not an offset.
  return id;
}

// The widths are those of the property context instance in bth_traits.h. Root and levels stay 0,
// which open_bth reads as an empty leaf. The heap's user root is not changed here; that takes
// set_root_id.
heap_id heap_impl::create_bth() {
  const heap_id id = allocate(disk::bth_header_size);
  disk::bth_header header;
  header.key_size = 2;
  header.entry_size = 6;
  disk::write_bth_header(*this, id, header);
  return id;
}

heap_id heap_impl::get_root_id() const {
  unsigned char bytes[4];
  node_data_read(m_node, disk::heap_header_user_root_offset, bytes, 4);
  return read_le<unsigned int>(bytes);
}

// Stores the id as given, without checking that such an item exists.
void heap_impl::set_root_id(heap_id id) {
  unsigned char bytes[4];
  write_le<unsigned int>(bytes, id);
  node_data_write(m_node, disk::heap_header_user_root_offset, bytes, 4);
}

// Read from the node at each call; get_header_id in bth_node.h uses it to tell a table context,
// whose BTH header lies one step further, from other heaps.
unsigned char heap_impl::get_client_signature() const {
  unsigned char byte;
  node_data_read(m_node, disk::heap_header_client_sig_offset, &byte, 1);
  return byte;
}

}  // namespace pstlib
