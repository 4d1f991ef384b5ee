/*
 * Reads and writes a node's properties through a B-tree on its heap whose records hold a type and
 * a 32-bit field. A read looks the record up and then takes the field as the value itself, as a
 * heap item or as a subnode, according to the getter called and the kind of id. Writers first
 * encode text to bytes, and all end in write_prop_bytes, which places the bytes and then inserts
 * the record. The insert returns the root that later lookups must use.
 */
#include "pst/ltp/property_bag.h"

#include <algorithm>

#include "pst/ltp/node_data.h"
#include "pst/ltp/property_types.h"
#include "pst/ndb/db_context.h"
#include "pst/ndb/ids.h"
#include "pst/util/charset_conversions.h"

namespace pstlib {

property_bag::property_bag(const node& n)
    : m_heap(new heap_impl(n, disk::heap_client_property_context)) {
  // A root id of 0 means the heap has no property BTH yet, so an empty one is made and recorded
  // before open_bth needs its id.
  if (m_heap->get_root_id() == 0) m_heap->set_root_id(m_heap->create_bth());
  m_root = open_bth<unsigned short, disk::prop_entry>(m_heap, m_heap->get_root_id());
}

void property_bag::collect_prop_ids(std::vector<unsigned int>& tags, const pc_bth_node& n) const {
  // A nonleaf node is walked child by child in order, which keeps the tags ascending by id;
  // whatever is not a nonleaf must be a leaf, or the reference cast below throws std::bad_cast.
  if (const btree_node_nonleaf<unsigned short, disk::prop_entry>* nonleaf =
          dynamic_cast<const btree_node_nonleaf<unsigned short, disk::prop_entry>*>(&n)) {
    for (unsigned int i = 0; i < n.num_values(); ++i)
      collect_prop_ids(tags, dynamic_cast<const pc_bth_node&>(*nonleaf->get_child(i)));
    return;
  }
  const btree_node_leaf<unsigned short, disk::prop_entry>& leaf =
      dynamic_cast<const btree_node_leaf<unsigned short, disk::prop_entry>&>(n);
  for (unsigned int i = 0; i < n.num_values(); ++i)
    tags.push_back(make_prop_tag(leaf.get_key(i), leaf.get_value(i).type));
}

std::vector<unsigned int> property_bag::get_prop_list() const {
  std::vector<unsigned int> tags;
  collect_prop_ids(tags, *m_root);
  return tags;
}

unsigned short property_bag::get_prop_type(unsigned int tag) const { return lookup(tag).type; }

bool property_bag::prop_exists(unsigned int tag) const { return m_root->find(prop_id_of(tag)) != nullptr; }

// Meant for referenced types: the stored type is not tested, and for an inline property the field
// holds the value, not an id to follow.
std::size_t property_bag::size(unsigned int tag) const {
  const unsigned int hnid = lookup(tag).hnid;
  if (!disk::hnid_is_hid(hnid)) return node_data_size(m_heap->get_node()->lookup_subnode(hnid));
  return m_heap->size(hnid);
}

hnid_stream_device property_bag::open_prop_stream(unsigned int tag) const {
  const unsigned int hnid = lookup(tag).hnid;
  if (hnid != 0 && !disk::hnid_is_hid(hnid)) return hnid_stream_device(m_heap->get_node()->lookup_subnode(hnid));
  return hnid_stream_device(m_heap, hnid);
}

unsigned char property_bag::get_value_1(unsigned int tag) const {
  return static_cast<unsigned char>(lookup(tag).hnid & 0xFF);
}

unsigned short property_bag::get_value_2(unsigned int tag) const {
  return static_cast<unsigned short>(lookup(tag).hnid & 0xFFFF);
}

unsigned int property_bag::get_value_4(unsigned int tag) const { return lookup(tag).hnid; }

unsigned long long property_bag::get_value_8(unsigned int tag) const {
  const std::vector<unsigned char> bytes = get_value_variable(tag);
  unsigned long long value = 0;
  // Builds the number from the last byte down, as the first stored byte is the lowest: bytes 34 12
  // give 0x1234. Bytes after the eighth are ignored.
  for (std::size_t i = std::min<std::size_t>(bytes.size(), 8); i > 0; --i) value = (value << 8) | bytes[i - 1];
  return value;
}

std::vector<unsigned char> property_bag::get_value_variable(unsigned int tag) const {
  const unsigned int hnid = lookup(tag).hnid;
  if (!disk::hnid_is_hid(hnid)) return node_data_read_all(m_heap->get_node()->lookup_subnode(hnid));
  return m_heap->read(hnid);
}

// Picks one of three places: the subnode the value already has, a new subnode when it is too long
// for the heap, or a heap item. The bytes are stored before the record is inserted, so the record
// names a place that is already filled.
void property_bag::write_prop_bytes(unsigned int tag, const std::vector<unsigned char>& bytes) {
  const unsigned short id = prop_id_of(tag);
  disk::prop_entry entry;
  bool referenced = false;  // the property exists and its dwValueHnid names a place
  if (const disk::prop_entry* existing = m_root->find(id)) {
    entry = *existing;
    // An inline value is the value itself, never a heap item or a node id.
    referenced = !prop_type_is_inline(entry.type);
  }
  node& own = get_node();
  if (referenced && entry.hnid != 0 && !disk::hnid_is_hid(entry.hnid)) {
    node sub = own->lookup_subnode(entry.hnid);
    // The resize must come before the write, which refuses a range past the current size; it also
    // cuts off the tail of a longer old value. The subnode keeps its id, so the record still
    // points to it.
    node_data_resize(sub, bytes.size());
    node_data_write(sub, 0, bytes.data(), bytes.size());
    sub->save();
  } else if (bytes.size() > disk::heap_max_inline_value) {
    const unsigned int nid = own->get_db()->alloc_nid(nid_type_ltp);
    node sub = own->create_subnode(nid);
    node_data_resize(sub, bytes.size());
    node_data_write(sub, 0, bytes.data(), bytes.size());
    own->save_subnode(*sub);
    entry.type = prop_type_of(tag);
    entry.hnid = nid;
  } else {
    // An item that is resized may come back under another id, so the record takes the returned
    // one.
    const heap_id hid = (referenced && entry.hnid != 0) ? m_heap->re_allocate(entry.hnid, bytes.size())
                                                         : m_heap->allocate(bytes.size());
    if (hid != 0 && !bytes.empty()) m_heap->write(bytes, hid, 0);
    entry.type = prop_type_of(tag);
    entry.hnid = hid;
  }
  m_root = m_root->insert(id, entry);
}

void property_bag::write_prop_chars(unsigned int tag, const std::vector<char>& chars) {
  write_prop_bytes(tag, std::vector<unsigned char>(chars.begin(), chars.end()));
}

namespace {
std::vector<unsigned char> narrow(const std::wstring& text) {
  std::vector<unsigned char> bytes;
  bytes.reserve(text.size());
  // Keeps the low 8 bits of each character: U+00E9 becomes E9, while U+20AC becomes AC and loses
  // its identity.
  for (wchar_t c : text) bytes.push_back(static_cast<unsigned char>(static_cast<unsigned int>(c) & 0xFF));
  return bytes;
}

// What narrow gives for the text these well-formed UTF-16LE units encode.
std::vector<unsigned char> narrow_utf16le(const std::vector<unsigned char>& units) {
  const unsigned int first_lead = 0xD800, first_trail = 0xDC00, last_trail = 0xDFFF;
  std::vector<unsigned char> bytes;
  bytes.reserve(units.size() / 2);
  for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
    const unsigned int unit = units[i] | units[i + 1] << 8;
    if (unit >= first_lead && unit < first_trail && i + 3 < units.size()) {
      // A surrogate pair: the code point's low 8 bits are the trail's.
      const unsigned int trail = units[i + 2] | units[i + 3] << 8;
      if (trail >= first_trail && trail <= last_trail) {
        bytes.push_back(static_cast<unsigned char>(trail & 0xFF));
        // Skips the trail unit on top of the loop's own step, so a pair gives one byte: units D83D
        // DE00 (U+1F600) give the single byte 00.
        i += 2;
        continue;
      }
    }
    bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
  }
  return bytes;
}
}  // namespace

void property_bag::write_prop_wstring(unsigned int tag, const std::wstring& text) {
  if (text.empty()) return;
  if (prop_exists(tag) && get_prop_type(tag) == prop_type_string8) {
    // The tag is rebuilt with the stored type because write_prop_bytes records the type found in
    // the tag it is given.
    write_prop_bytes(make_prop_tag(prop_id_of(tag), prop_type_string8), narrow(text));
    return;
  }
  write_prop_bytes(tag, wstring_to_bytes(text));
}

void property_bag::write_prop_utf16le(unsigned int tag, const std::vector<unsigned char>& units) {
  if (units.empty()) return;
  if (prop_exists(tag) && get_prop_type(tag) == prop_type_string8) {
    write_prop_bytes(make_prop_tag(prop_id_of(tag), prop_type_string8), narrow_utf16le(units));
    return;
  }
  write_prop_bytes(tag, units);
}

// Builds a count, then one offset per string, then the strings with no terminators or lengths.
// Offsets run from the start of the block: "ab" and "c" in UTF-16LE have a 12-byte head, offsets
// 12 and 16, and 18 bytes in all. An empty list gives just the 4-byte count 0.
void property_bag::write_prop_multi_wstring(unsigned int tag, const std::vector<std::wstring>& strings) {
  const bool narrowed = prop_exists(tag) && get_prop_type(tag) == prop_type_mv_string8;
  std::vector<std::vector<unsigned char>> parts;
  for (const std::wstring& s : strings) parts.push_back(narrowed ? narrow(s) : wstring_to_bytes(s));
  const std::size_t count = parts.size();
  std::vector<char> block(4 + 4 * count);
  write_le<unsigned int>(reinterpret_cast<unsigned char*>(&block[0]), static_cast<unsigned int>(count));
  std::size_t offset = block.size();
  for (std::size_t i = 0; i < count; ++i) {
    write_le<unsigned int>(reinterpret_cast<unsigned char*>(&block[4 + 4 * i]), static_cast<unsigned int>(offset));
    offset += parts[i].size();
  }
  for (const std::vector<unsigned char>& part : parts) block.insert(block.end(), part.begin(), part.end());
  write_prop_chars(narrowed ? make_prop_tag(prop_id_of(tag), prop_type_mv_string8) : tag, block);
}

unsigned long long property_bag::estimate_size() const {
  unsigned long long total = 0;
  for (unsigned int tag : get_prop_list()) {
    // The tags come from get_prop_list and so carry the stored types; size is asked just for the
    // two string types, whose records refer to their data.
    switch (prop_type_of(tag)) {
      case prop_type_long:
        total += 4;
        break;
      case prop_type_boolean:
        total += 1;
        break;
      case prop_type_string8:
      case prop_type_unicode:
        total += size(tag);
        break;
      case prop_type_systime:
        total += 8;
        break;
      default:
        break;
    }
  }
  return total;
}

}  // namespace pstlib
