#pragma once

// The property context of one node ([MS-PST] 2.3.3): a BTH on the node's
// heap (bClientSig 0xBC) from property id to {type, value or HNID}; record
// layout in prop_entry.h. A fixed value of at most 4 bytes sits in the
// record; an 8-byte or variable value of at most 3579 bytes is a heap item;
// a longer one is the data of a subnode of NID type 0x1F.
//
// The bag works on its own copy of the node (get_node); its owners save that
// node to make changes last. Subnodes the writers create or change are saved
// into it at once.

#include <cstddef>
#include <string>
#include <vector>

#include "pst/ltp/bth_node.h"
#include "pst/ltp/heap.h"
#include "pst/ltp/property_object.h"
#include "pst/ndb/node.h"

namespace pstlib {

class property_bag : public const_property_object {
 public:
  // A bag over n's property context, created (28 bytes, no property) when n has no data yet.
  explicit property_bag(const node& n);
  property_bag(const property_bag&) = delete;
  property_bag& operator=(const property_bag&) = delete;

  void set_charset(const charset_holder& charset) override { m_charset = charset; }
  charset_holder get_charset() const override { return m_charset; }

  std::vector<unsigned int> get_prop_list() const override;
  unsigned short get_prop_type(unsigned int tag) const override;
  bool prop_exists(unsigned int tag) const override;
  std::size_t size(unsigned int tag) const override;
  hnid_stream_device open_prop_stream(unsigned int tag) const override;
  unsigned char get_value_1(unsigned int tag) const override;
  unsigned short get_value_2(unsigned int tag) const override;
  unsigned int get_value_4(unsigned int tag) const override;
  // A value shorter than 8 bytes is zero-extended.
  unsigned long long get_value_8(unsigned int tag) const override;
  std::vector<unsigned char> get_value_variable(unsigned int tag) const override;

  // Writers for variable-size values. A value kept in a subnode stays there
  // whatever its new size; otherwise above 3579 bytes it goes to a new
  // subnode, else to a heap item (resized in place when it can be).
  void write_prop_bytes(unsigned int tag, const std::vector<unsigned char>& bytes);
  void write_prop_chars(unsigned int tag, const std::vector<char>& chars);
  // An empty text writes nothing. A property stored as PT_STRING8 stays so
  // (each character cut to 8 bits); otherwise UTF-16LE under tag.
  void write_prop_wstring(unsigned int tag, const std::wstring& text);
  // The same for a text already encoded as UTF-16LE (well-formed: every
  // surrogate in a pair) by valid_wstring_to_bytes.
  void write_prop_utf16le(unsigned int tag, const std::vector<unsigned char>& units);
  // A PT_MV_UNICODE block; a property stored as PT_MV_STRING8 stays so.
  void write_prop_multi_wstring(unsigned int tag, const std::vector<std::wstring>& strings);

  // 4 per PT_LONG, 1 per PT_BOOLEAN, the length of each PT_STRING8 and
  // PT_UNICODE value, 8 per PT_SYSTIME; nothing for other types.
  unsigned long long estimate_size() const;

  // Appends the tags of every entry under n, in key order.
  void collect_prop_ids(std::vector<unsigned int>& tags, const pc_bth_node& n) const;

  // Entries added from now on reach the property BTH's leaf item only at
  // write_deferred_index (see bth_node::defer_writes); for a writer that
  // sets a whole message's properties before saving its node.
  void defer_index_writes() { m_root->defer_writes(); }
  void write_deferred_index() { m_root->write_deferred(); }

  // The BTH root; callers that insert entries directly keep the root insert returns.
  const pc_bth_node::ptr& get_root() const { return m_root; }
  void set_root(const pc_bth_node::ptr& root) { m_root = root; }
  const heap_ptr& get_heap() const { return m_heap; }
  node& get_node() { return m_heap->get_node(); }

 private:
  const disk::prop_entry& lookup(unsigned int tag) const { return m_root->lookup(prop_id_of_tag(tag)); }
  static unsigned short prop_id_of_tag(unsigned int tag) { return static_cast<unsigned short>(tag >> 16); }

  heap_ptr m_heap;           // the heap on the bag's copy of the node
  pc_bth_node::ptr m_root;   // root of the property BTH
  charset_holder m_charset;  // charset of PT_STRING8 values; may be empty
};

}  // namespace pstlib
