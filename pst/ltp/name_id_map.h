#pragma once

// The named-property map of a store, node 0x61 ([MS-PST] 2.4.7). Read only.
//
// The node is a property context holding:
//   0x00010003 PidTagNameidBucketCount   number of hash buckets
//   0x00020102 PidTagNameidStreamGuid    16 bytes per GUID; position i is GUID index 3 + i
//   0x00030102 PidTagNameidStreamEntry   one NAMEID per named property; position = wPropIdx
//   0x00040102 PidTagNameidStreamString  names: 4-byte byte length, then UTF-16LE
//   0x10000102 + (b << 16)               hash bucket b: the NAMEIDs whose hash falls in it
//
// NAMEID, 8 bytes, little-endian:
//   0  4  dwPropertyID  number, or string offset (entry stream) / name hash (bucket)
//   4  2  N (bit 0: 1 = string name), wGuid (bits 1-15: GUID index)
//   6  2  wPropIdx      property id - 0x8000
//
// GUID indexes: 0 the null GUID, 1 PS_MAPI, 2 PS_PUBLIC_STRINGS, 3 + i the GUID stream.

#include <string>

#include <boost/shared_ptr.hpp>

#include "pst/ltp/property_bag.h"
#include "pst/ndb/db_context.h"

namespace pstlib {

// Properties of the name-to-id map node ([MS-PST] 2.4.7).
const unsigned int tag_nameid_bucket_count = 0x00010003;   // PidTagNameidBucketCount
const unsigned int tag_nameid_guid_stream = 0x00020102;    // PidTagNameidStreamGuid
const unsigned int tag_nameid_entry_stream = 0x00030102;   // PidTagNameidStreamEntry
const unsigned int tag_nameid_string_stream = 0x00040102;  // PidTagNameidStreamString
const unsigned int tag_nameid_first_bucket = 0x10000102;   // PidTagNameidBucketBase; bucket b: + (b << 16)

// 16 bytes in stored order: Data1 (4, little-endian), Data2 (2), Data3 (2), Data4 (8).
struct guid {
  unsigned char bytes[16];
};

bool operator==(const guid& a, const guid& b);
inline bool operator!=(const guid& a, const guid& b) { return !(a == b); }

extern const guid ps_none;            // index 0: all zero
extern const guid ps_mapi;            // index 1: {00020328-0000-0000-C000-000000000046}
extern const guid ps_public_strings;  // index 2: {00020329-0000-0000-C000-000000000046}

// A named property: a GUID with either a number (is_string false) or a name.
struct named_prop {
  guid set;
  bool is_string;
  long long id;       // used when is_string is false
  std::wstring name;  // used when is_string is true
};

class name_id_map {
 public:
  // REQUIRES: the database holds node 0x61 as a property context.
  explicit name_id_map(const boost::shared_ptr<db_context>& db);

  name_id_map(const name_id_map&) = delete;
  name_id_map& operator=(const name_id_map&) = delete;

  // 0, 1, 2 for the fixed GUIDs, 3 + i for the i-th of the GUID stream;
  // key_not_found<guid> when the store does not know it.
  unsigned short guid_to_index(const guid& g) const;

  // The property id of a named property; key_not_found<named_prop> when the
  // store does not know it. A PS_MAPI number below 0x8000 is its own id.
  unsigned short lookup(const named_prop& p) const;

 private:
  guid guid_from_index(unsigned short index) const;
  std::wstring name_at(unsigned int offset) const;

  boost::shared_ptr<property_bag> m_bag;  // over node 0x61
  unsigned int m_buckets;                 // PidTagNameidBucketCount, read once
};

}  // namespace pstlib
