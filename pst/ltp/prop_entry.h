#pragma once

// The value part of a property-context BTH record ([MS-PST] 2.3.3.3 PC BTH
// record): 8 bytes on disk, the 2-byte property id as the key, then
//   2  2  wPropType     property type
//   4  4  dwValueHnid   the value itself (fixed types of at most 4 bytes) or
//                        the HNID of where it is (0 for an empty value)

namespace pstlib {
namespace disk {

struct prop_entry {
  unsigned short type = 0;   // wPropType
  unsigned int hnid = 0;     // dwValueHnid
};

inline bool operator==(const prop_entry& a, const prop_entry& b) { return a.type == b.type && a.hnid == b.hnid; }

}  // namespace disk
}  // namespace pstlib
