/*
 * Writes a message's properties and brings its node, tables and folder count up to date on save. A
 * property goes into the property context first and is then mirrored into the folder's contents
 * row, in memory; saving that table is left to the folder's side. Saving works from the inside
 * out: attached messages, tables, size, index, node, and last the folder's unread count.
 */
#include "pst/messaging/message.h"

#include <string>
#include <vector>

#include "pst/messaging/folder.h"
#include "pst/messaging/inline_props.h"
#include "pst/messaging/property_tags.h"
#include "pst/util/charset_conversions.h"

namespace pstlib {

namespace {

const unsigned int nid_attachment_table = 0x671;
const unsigned int nid_recipient_table = 0x692;

// FILETIME of 1970-01-01 00:00:00 UTC, in 100 ns units since 1601.
const unsigned long long filetime_unix_epoch = 0x019DB1DED53E8000ULL;
const unsigned long long filetime_units_per_second = 10000000ULL;

// Lowest byte first, whatever the machine's byte order: 0x0102 gives 02 01 and six zero bytes.
std::vector<unsigned char> little_endian_u64(unsigned long long value) {
  std::vector<unsigned char> bytes(8);
  for (size_t i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  return bytes;
}

void append_u32(std::vector<unsigned char>& bytes, unsigned int value) {
  for (size_t i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A message without the flags property counts as unread.
bool read_bit_of(const property_bag& bag) {
  return bag.prop_exists(tag_message_flags) && (bag.get_value_4(tag_message_flags) & message_flag_read) != 0;
}

}  // namespace

boost::shared_ptr<message> make_message(const node& n, const boost::shared_ptr<folder>& parent) {
  return boost::shared_ptr<message>(new message(n, parent));
}

// Members are initialised in declaration order, so m_bag must stay declared before m_read_at_load,
// which reads from it.
message::message(const node& n, const boost::shared_ptr<folder>& parent)
    : m_bag(new property_bag(n)), m_parent(parent), m_read_at_load(read_bit_of(*m_bag)) {}

node& message::get_node() { return m_bag->get_node(); }

unsigned int message::get_id() const { return m_bag->get_node()->get_id(); }

boost::shared_ptr<table_impl> message::get_attachment_table() {
  if (!m_attachments) m_attachments = open_table(get_node()->lookup_subnode(nid_attachment_table));
  return m_attachments;
}

boost::shared_ptr<table_impl> message::get_recipient_table() {
  if (!m_recipients) m_recipients = open_table(get_node()->lookup_subnode(nid_recipient_table));
  return m_recipients;
}

// The contents table to mirror a property into, when the folder has this
// message's row and a column of exactly this tag; empty otherwise.
boost::shared_ptr<table_impl> message::contents_row_table(unsigned int tag, unsigned int& row) const {
  // The caller may use row only when the result is not empty: the lookup can succeed and the
  // column still be missing.
  if (!m_parent) return boost::shared_ptr<table_impl>();
  try {
    const boost::shared_ptr<table_impl> contents = m_parent->get_contents_table();
    row = contents->lookup_row(get_id());
    if (contents->has_column(tag)) return contents;
  } catch (...) {
    // A folder without a usable contents row still takes the property on the message.
  }
  return boost::shared_ptr<table_impl>();
}

void message::set_prop(unsigned int tag, const void* value) {
  unsigned int row = 0;
  // The low 16 bits of the tag choose how value is cast, so a pointer to another type than the tag
  // names is undefined behaviour.
  switch (tag & 0xFFFF) {
    case prop_type_long: {
      const unsigned int v = *static_cast<const unsigned int*>(value);
      write_long_prop(*m_bag, tag, v);
      // The cell gets the value sign-extended to 64 bits: -1, held as 0xFFFFFFFF, becomes
      // 0xFFFFFFFFFFFFFFFF.
      if (const boost::shared_ptr<table_impl> rows = contents_row_table(tag, row))
        rows->set_cell_value(row, tag, static_cast<unsigned long long>(static_cast<long long>(static_cast<int>(v))));
      break;
    }
    case prop_type_boolean: {
      const unsigned char v = *static_cast<const unsigned char*>(value);
      write_boolean_prop(*m_bag, tag, v);
      if (const boost::shared_ptr<table_impl> rows = contents_row_table(tag, row)) rows->set_cell_value(row, tag, v);
      break;
    }
    case prop_type_string8: {
      const std::string& text = *static_cast<const std::string*>(value);
      // Leaves an earlier value in place, so an empty string does not clear the property.
      if (text.empty()) break;
      m_bag->write_prop_bytes(tag, std::vector<unsigned char>(text.begin(), text.end()));
      if (const boost::shared_ptr<table_impl> rows = contents_row_table(tag, row)) {
        // The table narrows UTF-16LE for PT_STRING8 columns: one code unit per byte.
        std::vector<unsigned char> units;
        // Each byte becomes a two-byte unit with a zero high byte: "Ab" gives 41 00 62 00.
        units.reserve(text.size() * 2);
        for (char c : text) {
          units.push_back(static_cast<unsigned char>(c));
          units.push_back(0);
        }
        rows->set_cell_bytes(row, tag, units);
      }
      break;
    }
    case prop_type_unicode: {
      const std::wstring& text = *static_cast<const std::wstring*>(value);
      m_bag->write_prop_wstring(tag, text);
      if (!text.empty())
        if (const boost::shared_ptr<table_impl> rows = contents_row_table(tag, row))
          rows->set_cell_bytes(row, tag, wstring_to_bytes(text));
      break;
    }
    case prop_type_systime: {
      // One second after 1970 gives 116444736000000000 + 10000000 = 116444736010000000. Times
      // before 1970 work too, because the unsigned arithmetic wraps: -1 gives 116444735990000000.
      const long long seconds = *static_cast<const long long*>(value);
      const unsigned long long filetime =
          static_cast<unsigned long long>(seconds) * filetime_units_per_second + filetime_unix_epoch;
      m_bag->write_prop_bytes(tag, little_endian_u64(filetime));
      if (const boost::shared_ptr<table_impl> rows = contents_row_table(tag, row))
        rows->set_cell_value(row, tag, filetime);
      break;
    }
    case prop_type_binary: {
      const std::vector<unsigned char>& bytes = *static_cast<const std::vector<unsigned char>*>(value);
      if (bytes.empty()) break;
      m_bag->write_prop_bytes(tag, bytes);
      if (const boost::shared_ptr<table_impl> rows = contents_row_table(tag, row)) rows->set_cell_bytes(row, tag, bytes);
      break;
    }
    // Multi-valued strings go to the property context only; no contents cell is written.
    case prop_type_mv_unicode:
      m_bag->write_prop_multi_wstring(tag, *static_cast<const std::vector<std::wstring>*>(value));
      break;
    default:
      break;
  }
}

// The tag's type is not checked here, so the caller must pass a PT_UNICODE tag.
void message::set_prop_utf16le(unsigned int tag, const std::vector<unsigned char>& units) {
  if (units.empty()) return;
  m_bag->write_prop_utf16le(tag, units);
  unsigned int row = 0;
  if (const boost::shared_ptr<table_impl> rows = contents_row_table(tag, row)) rows->set_cell_bytes(row, tag, units);
}

void message::finish_attached_messages() {
  for (const attached_message& entry : m_attached) {
    const unsigned int attachment_nid = entry.first;
    node& embedded = entry.second->get_node();
    property_bag attachment(get_node()->lookup_subnode(attachment_nid));

    // The data object is eight bytes, the embedded message's NID and then its size. NID 0x200024
    // with 5000 bytes gives 24 00 20 00 88 13 00 00.
    const unsigned int embedded_size = static_cast<unsigned int>(embedded->total_size());
    std::vector<unsigned char> data_obj;
    append_u32(data_obj, embedded->get_id());
    append_u32(data_obj, embedded_size);
    attachment.write_prop_bytes(tag_attach_data_object, data_obj);

    // Estimated after the data object is written, so that its bytes are included. An estimate of
    // 300 with an embedded size of 5000 gives 5300.
    const unsigned int attach_size = static_cast<unsigned int>(attachment.estimate_size()) + embedded_size;
    write_long_prop(attachment, tag_attach_size, attach_size);
    attachment.get_node()->save();

    // The row repeats the size stored in the attachment. This call also fills m_attachments, so
    // save() writes the table afterwards.
    const boost::shared_ptr<table_impl> rows = get_attachment_table();
    rows->set_cell_value(rows->lookup_row(attachment_nid), tag_attach_size, attach_size);
  }
}

void message::update_unread_count() {
  if (!m_bag->prop_exists(tag_message_flags)) return;
  const bool read_now = (m_bag->get_value_4(tag_message_flags) & message_flag_read) != 0;
  // Only a change of the read bit since the last count matters. With 3 unread, a message that
  // becomes read leaves 2, and saving it again changes nothing because m_read_at_load then follows
  // the flag.
  if (read_now == m_read_at_load || !m_parent) return;
  const unsigned int unread = m_parent->get_property_bag()->get_value_4(tag_content_unread);
  // A count that is already 0 stays 0 rather than wrapping to 2^32 - 1.
  m_parent->set_unread_count(read_now ? (unread == 0 ? 0 : unread - 1) : unread + 1);
  m_read_at_load = read_now;
}

void message::save() {
  // Must come before the attachment table and the message node are saved, since it changes a row
  // of the one and subnodes of the other.
  finish_attached_messages();
  if (m_attachments) m_attachments->save();
  if (m_recipients) m_recipients->save();
  const unsigned int size = static_cast<unsigned int>(get_node()->total_size());
  // The size is the last property set, and it must precede write_deferred_index, or a deferred
  // index would be written without it. The index in turn must be in the node before the node is
  // saved.
  set_prop(tag_message_size, &size);
  m_bag->write_deferred_index();
  get_node()->save();
  // Changes the folder's property context and its parent's row, but the folder's own node still
  // has to be saved by the caller.
  update_unread_count();
}

}  // namespace pstlib
