#pragma once

// Node, block and page ids ([MS-PST] 2.2.2.1, 2.2.2.2).
//
// nid: bits 0-4 the node type, bits 5-31 the index: nid = index << 5 | type.
// bid: steps by 4; bit 1 marks an internal block (XBLOCK, XXBLOCK, SLBLOCK,
//      SIBLOCK); bit 0 is reserved and ignored when a block is looked up.
// page ids (the bid of a page's trailer) step by 1.

namespace pstlib {

const unsigned int nid_type_bits = 5;
const unsigned int nid_type_mask = 0x1F;
const unsigned int nid_type_count = 32;  // one rgnid counter per type

const unsigned long long bid_step = 4;
const unsigned long long bid_internal_bit = 0x2;
const unsigned long long bid_reserved_bit = 0x1;

// Node types of [MS-PST] 2.2.2.1.
enum nid_type : unsigned int {
  nid_type_hid = 0x00,
  nid_type_internal = 0x01,
  nid_type_normal_folder = 0x02,
  nid_type_search_folder = 0x03,
  nid_type_normal_message = 0x04,
  nid_type_attachment = 0x05,
  nid_type_search_update_queue = 0x06,
  nid_type_search_criteria_object = 0x07,
  nid_type_associated_message = 0x08,
  nid_type_contents_table_index = 0x0A,
  nid_type_receive_folder_table = 0x0B,
  nid_type_outgoing_queue_table = 0x0C,
  nid_type_hierarchy_table = 0x0D,
  nid_type_contents_table = 0x0E,
  nid_type_associated_contents_table = 0x0F,
  nid_type_search_contents_table = 0x10,
  nid_type_attachment_table = 0x11,
  nid_type_recipient_table = 0x12,
  nid_type_search_table_index = 0x13,
  nid_type_ltp = 0x1F
};

inline unsigned int make_nid_value(unsigned int type, unsigned int index) {
  return (index << nid_type_bits) | (type & nid_type_mask);
}
inline unsigned int get_nid_type(unsigned int nid) { return nid & nid_type_mask; }
inline unsigned int get_nid_index(unsigned int nid) { return nid >> nid_type_bits; }

inline bool bid_is_internal(unsigned long long bid) { return (bid & bid_internal_bit) != 0; }
// The id under which a block is keyed in the BBT.
inline unsigned long long bid_lookup_key(unsigned long long bid) { return bid & ~bid_reserved_bit; }

}  // namespace pstlib
