#pragma once

// Fixed-size property values kept inline in a property context entry
// ([MS-PST] 2.3.3.3): the BTH record's dwValueHnid holds the value itself.

#include "pst/ltp/property_bag.h"
#include "pst/ltp/property_types.h"

namespace pstlib {

// Inserts {PT_LONG, value} under the tag's id and keeps the returned root.
inline void write_long_prop(property_bag& bag, unsigned int tag, unsigned int value) {
  bag.set_root(bag.get_root()->insert(static_cast<unsigned short>(tag >> 16), disk::prop_entry{prop_type_long, value}));
}

// Inserts {PT_BOOLEAN, the byte zero-extended} under the tag's id.
inline void write_boolean_prop(property_bag& bag, unsigned int tag, unsigned char value) {
  bag.set_root(bag.get_root()->insert(static_cast<unsigned short>(tag >> 16), disk::prop_entry{prop_type_boolean, value}));
}

}  // namespace pstlib
