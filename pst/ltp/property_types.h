#pragma once

// Property tags and types ([MS-OXCDATA] 2.11.1): a tag is the property id in
// the high 16 bits and the type in the low 16.

namespace pstlib {

const unsigned short prop_type_short = 0x0002;       // PT_SHORT
const unsigned short prop_type_long = 0x0003;        // PT_LONG
const unsigned short prop_type_float = 0x0004;       // PT_FLOAT
const unsigned short prop_type_double = 0x0005;      // PT_DOUBLE
const unsigned short prop_type_currency = 0x0006;    // PT_CURRENCY
const unsigned short prop_type_apptime = 0x0007;     // PT_APPTIME
const unsigned short prop_type_error = 0x000A;       // PT_ERROR
const unsigned short prop_type_boolean = 0x000B;     // PT_BOOLEAN
const unsigned short prop_type_object = 0x000D;      // PT_OBJECT
const unsigned short prop_type_longlong = 0x0014;    // PT_I8
const unsigned short prop_type_string8 = 0x001E;     // PT_STRING8
const unsigned short prop_type_unicode = 0x001F;     // PT_UNICODE
const unsigned short prop_type_systime = 0x0040;     // PT_SYSTIME
const unsigned short prop_type_guid = 0x0048;        // PT_CLSID
const unsigned short prop_type_binary = 0x0102;      // PT_BINARY
const unsigned short prop_type_mv_string8 = 0x101E;  // PT_MV_STRING8
const unsigned short prop_type_mv_unicode = 0x101F;  // PT_MV_UNICODE

inline unsigned short prop_id_of(unsigned int tag) { return static_cast<unsigned short>(tag >> 16); }
inline unsigned short prop_type_of(unsigned int tag) { return static_cast<unsigned short>(tag & 0xFFFF); }
inline unsigned int make_prop_tag(unsigned short id, unsigned short type) {
  return (static_cast<unsigned int>(id) << 16) | type;
}

// Fixed-size types of at most 4 bytes, whose value a property context keeps
// in dwValueHnid itself ([MS-PST] 2.3.3.5); every other value is referenced.
inline bool prop_type_is_inline(unsigned short type) {
  return type == prop_type_short || type == prop_type_long || type == prop_type_float ||
         type == prop_type_error || type == prop_type_boolean;
}

}  // namespace pstlib
