#pragma once

// The read interface shared by every property holder: a property context
// (property_bag) and one row of a table context (const_table_row). Tags are
// full 32-bit property tags.

#include <cstddef>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "pst/ltp/hnid_stream_device.h"
#include "pst/util/charset_pair.h"

namespace pstlib {

typedef boost::shared_ptr<charset_pair> charset_holder;

class const_property_object {
 public:
  virtual ~const_property_object() {}

  // The charset of the holder's PT_STRING8 values; empty unless given.
  virtual void set_charset(const charset_holder& charset) = 0;
  virtual charset_holder get_charset() const = 0;

  // Tags (id << 16 | stored type), ascending by id.
  virtual std::vector<unsigned int> get_prop_list() const = 0;
  virtual unsigned short get_prop_type(unsigned int tag) const = 0;
  virtual bool prop_exists(unsigned int tag) const = 0;
  // Byte length of a referenced (heap item or subnode) value.
  virtual std::size_t size(unsigned int tag) const = 0;
  virtual hnid_stream_device open_prop_stream(unsigned int tag) const = 0;
  virtual unsigned char get_value_1(unsigned int tag) const = 0;
  virtual unsigned short get_value_2(unsigned int tag) const = 0;
  virtual unsigned int get_value_4(unsigned int tag) const = 0;
  virtual unsigned long long get_value_8(unsigned int tag) const = 0;
  virtual std::vector<unsigned char> get_value_variable(unsigned int tag) const = 0;

  // The value converted to T; the wide-string form decodes PT_STRING8 with the
  // holder's charset and everything else as UTF-16LE.
  template <typename T>
  T read_prop(unsigned int tag) const;
};

template <>
std::wstring const_property_object::read_prop<std::wstring>(unsigned int tag) const;

}  // namespace pstlib
