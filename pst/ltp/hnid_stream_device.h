#pragma once

// A value that is either a heap item or the whole data of a subnode, read as
// a seekable byte stream through boost::iostreams::stream.

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/positioning.hpp>
#include <boost/optional.hpp>

#include "pst/ltp/heap.h"
#include "pst/ndb/node.h"

namespace pstlib {

class hnid_stream_device {
 public:
  typedef char char_type;
  struct category : boost::iostreams::input_seekable, boost::iostreams::device_tag {};

  // Over heap item id (0 gives a stream that ends at once).
  hnid_stream_device(const heap_ptr& heap, heap_id id);
  // Over the whole data of a subnode.
  explicit hnid_stream_device(const node& subnode);

  // The count copied, or -1 at the end of the value.
  std::streamsize read(char* destination, std::streamsize count);
  // Clamped to [0, length]; returns the new position.
  std::streampos seek(boost::iostreams::stream_offset offset, std::ios_base::seekdir direction);

 private:
  unsigned long long length() const;

  bool m_is_subnode;                 // a subnode's data rather than a heap item
  heap_ptr m_heap;                   // heap item: its heap
  heap_id m_id = 0;                  // heap item: its HID
  boost::optional<node> m_subnode;   // subnode: the node whose data is the value
  unsigned long long m_position = 0;  // read position
};

}  // namespace pstlib
