/*
 * Turns a named property, a GUID set plus a number or a string, into its 16-bit property id. The
 * lookup maps the set to a small index, mixes that with a hash of the name to choose a bucket, and
 * scans the bucket's records. A numeric match is final, while a string match is confirmed through
 * the entry and string streams, because the bucket holds only the hash. All streams come from the
 * property bag of one node, and a name without a match ends in key_not_found.
 */
#include "pst/ltp/name_id_map.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include <boost/iostreams/stream.hpp>

#include "pst/ndb/crc.h"
#include "pst/ndb/exceptions.h"
#include "pst/util/charset_conversions.h"

namespace pstlib {

namespace {

const unsigned int nid_name_id_map = 0x61;

const unsigned short guid_index_none = 0;
const unsigned short guid_index_mapi = 1;
const unsigned short guid_index_public_strings = 2;
const unsigned short guid_index_first_stream = 3;

const size_t guid_size = 16;
const size_t nameid_size = 8;
const size_t string_length_size = 4;
const unsigned short first_named_prop_id = 0x8000;
// Buckets are read sequentially through a buffer of this many bytes.
const size_t bucket_read_buffer = 4100;

struct nameid {
  unsigned int property_id;  // number, string offset, or (in a bucket) name hash
  bool is_string;            // N
  unsigned short guid_index;  // wGuid
  unsigned short prop_index;  // wPropIdx
};

unsigned int read_u32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned int>(p[3]) << 24);
}
unsigned short read_u16(const unsigned char* p) { return static_cast<unsigned short>(p[0] | (p[1] << 8)); }

nameid parse_nameid(const unsigned char* p) {
  // The low bit is the string flag and the upper 15 bits are the GUID index: 0x0007 gives a string
  // with index 3.
  const unsigned short guid_and_kind = read_u16(p + 4);
  return nameid{read_u32(p), (guid_and_kind & 1) != 0, static_cast<unsigned short>(guid_and_kind >> 1),
                read_u16(p + 6)};
}

guid make_guid(unsigned int data1, unsigned short data2, unsigned short data3,
               std::initializer_list<unsigned char> data4) {
  guid g;
  // The first three fields are stored low byte first, so data1 0x00020328 becomes 28 03 02 00;
  // data4 is copied in order.
  for (int i = 0; i < 4; ++i) g.bytes[i] = static_cast<unsigned char>(data1 >> (8 * i));
  g.bytes[4] = static_cast<unsigned char>(data2);
  g.bytes[5] = static_cast<unsigned char>(data2 >> 8);
  g.bytes[6] = static_cast<unsigned char>(data3);
  g.bytes[7] = static_cast<unsigned char>(data3 >> 8);
  size_t i = 8;
  for (unsigned char b : data4) g.bytes[i++] = b;
  return g;
}

// A number serves as its own hash. Two strings can share a CRC, so lookup still has to compare the
// names.
unsigned int hash_of(const named_prop& p) {
  if (!p.is_string) return static_cast<unsigned int>(p.id);
  const std::vector<unsigned char> bytes = wstring_to_bytes(p.name);
  return compute_crc(bytes);
}

}  // namespace

const guid ps_none = make_guid(0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0});
const guid ps_mapi = make_guid(0x00020328, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46});
const guid ps_public_strings = make_guid(0x00020329, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46});

bool operator==(const guid& a, const guid& b) { return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0; }

// m_buckets is read through m_bag, so m_bag has to be declared before it in the class.
name_id_map::name_id_map(const boost::shared_ptr<db_context>& db)
    : m_bag(new property_bag(db->lookup_node(nid_name_id_map))),
      m_buckets(m_bag->get_value_4(tag_nameid_bucket_count)) {}

unsigned short name_id_map::guid_to_index(const guid& g) const {
  if (g == ps_none) return guid_index_none;
  if (g == ps_mapi) return guid_index_mapi;
  if (g == ps_public_strings) return guid_index_public_strings;
  const std::vector<unsigned char> stream = m_bag->get_value_variable(tag_nameid_guid_stream);
  for (size_t i = 0; i + guid_size <= stream.size(); i += guid_size) {
    // Stream positions count on from the three fixed indexes: a match at byte 16 gives index 4.
    if (std::memcmp(stream.data() + i, g.bytes, guid_size) == 0)
      return static_cast<unsigned short>(guid_index_first_stream + i / guid_size);
  }
  throw key_not_found<guid>(g);
}

guid name_id_map::guid_from_index(unsigned short index) const {
  if (index == guid_index_none) return ps_none;
  if (index == guid_index_mapi) return ps_mapi;
  if (index == guid_index_public_strings) return ps_public_strings;
  const std::vector<unsigned char> stream = m_bag->get_value_variable(tag_nameid_guid_stream);
  // Indexes 0 to 2 have returned above, so the subtraction can't go negative; index 4 gives offset
  // 16.
  const size_t offset = static_cast<size_t>(index - guid_index_first_stream) * guid_size;
  if (offset + guid_size > stream.size()) throw std::runtime_error("Guid index out of bound.");
  guid g;
  std::memcpy(g.bytes, stream.data() + offset, guid_size);
  return g;
}

// A damaged offset or length must fail here, not read past the stream.
std::wstring name_id_map::name_at(unsigned int offset) const {
  const std::vector<unsigned char> stream = m_bag->get_value_variable(tag_nameid_string_stream);
  if (static_cast<size_t>(offset) + string_length_size > stream.size())
    throw std::runtime_error("NameId string offset out of bounds.");
  const size_t start = static_cast<size_t>(offset) + string_length_size;
  const size_t length = read_u32(stream.data() + offset);
  // The check above ensures that start is at most stream.size(), so this subtraction can't wrap,
  // whereas start + length could where size_t has 32 bits.
  if (length > stream.size() - start) throw std::runtime_error("NameId string offset out of bounds.");
  return bytes_to_wstring(stream.begin() + start, stream.begin() + start + length);
}

unsigned short name_id_map::lookup(const named_prop& p) const {
  unsigned short guid_index;
  try {
    guid_index = guid_to_index(p.set);
  } catch (const key_not_found<guid>&) {
    throw key_not_found<named_prop>(p);
  }
  if (guid_index == guid_index_mapi) {
    // In this set a number below 0x8000 is the property id itself, and no bucket is read.
    if (!p.is_string && p.id >= 0 && p.id < first_named_prop_id) return static_cast<unsigned short>(p.id);
    throw key_not_found<named_prop>(p);
  }
  // A map without buckets knows no named property (and must not divide by 0).
  if (m_buckets == 0) throw key_not_found<named_prop>(p);

  const unsigned int hash = hash_of(p);
  const unsigned int kind = p.is_string ? 1u : 0u;
  // The GUID index and kind are packed as in a record, then folded into the hash. For number
  // 0x8005, index 3 and 251 buckets: 0x8005 ^ 6 = 0x8003, and 32771 % 251 = 141, which adds
  // 0x008D0000 to the first bucket's tag.
  const unsigned int bucket = (hash ^ ((static_cast<unsigned int>(guid_index) << 1) | kind)) % m_buckets;
  const unsigned int bucket_tag = tag_nameid_first_bucket + (bucket << 16);
  if (!m_bag->prop_exists(bucket_tag)) throw key_not_found<named_prop>(p);

  boost::iostreams::stream<hnid_stream_device> records(m_bag->open_prop_stream(bucket_tag));
  // Rounds 4100 down to 4096, a whole number of 8-byte records.
  std::vector<char> buffer(bucket_read_buffer - bucket_read_buffer % nameid_size);
  std::vector<unsigned char> carry;  // a record split across two reads
  while (records) {
    records.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // A short last read leaves the stream failed, but gcount still tells how many bytes came, so
    // they are parsed before the loop ends.
    const std::streamsize got = records.gcount();
    if (got <= 0) break;
    carry.insert(carry.end(), buffer.begin(), buffer.begin() + got);
    size_t used = 0;
    for (; used + nameid_size <= carry.size(); used += nameid_size) {
      const nameid record = parse_nameid(carry.data() + used);
      if (record.property_id != hash || record.is_string != p.is_string || record.guid_index != guid_index)
        continue;
      if (!p.is_string) return static_cast<unsigned short>(first_named_prop_id + record.prop_index);

      const std::vector<unsigned char> entries = m_bag->get_value_variable(tag_nameid_entry_stream);
      if (record.prop_index >= entries.size() / nameid_size)
        throw std::runtime_error("NameId index out of bounds.");
      const nameid entry = parse_nameid(entries.data() + record.prop_index * nameid_size);
      guid_from_index(entry.guid_index);  // only checks that the index is inside the GUID stream
      const std::wstring name = entry.is_string ? name_at(entry.property_id) : std::wstring();
      // A different string with the same hash falls through to the next record.
      if (name == p.name) return static_cast<unsigned short>(first_named_prop_id + record.prop_index);
    }
    // Fewer than 8 bytes remain; they must precede the next read, or every later record would be
    // parsed out of step.
    carry.erase(carry.begin(), carry.begin() + used);
  }
  throw key_not_found<named_prop>(p);
}

}  // namespace pstlib
