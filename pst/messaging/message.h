#pragma once

// A message of a PST store ([MS-PST] 2.4.5): a node of NID type 0x04 holding
// its property context, with subnode 0x692 its recipient table and, when it
// has attachments, subnode 0x671 its attachment table. Each attachment is a
// subnode of NID type 0x05 (a property context) with a row in that table.

#include <string>
#include <utility>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include "pst/ltp/property_bag.h"
#include "pst/ltp/table.h"
#include "pst/ndb/node.h"

namespace pstlib {

class folder;

class message : public boost::enable_shared_from_this<message> {
 public:
  // An attached message still to be finished by save: the NID of its
  // attachment subnode, and the message itself.
  typedef std::pair<unsigned int, boost::shared_ptr<message>> attached_message;

  message(const message&) = delete;
  message& operator=(const message&) = delete;

  // Writes one property, and the same cell of the folder's contents row when
  // that table has a column with exactly this tag. value points to, by type:
  //   PT_LONG int, PT_BOOLEAN unsigned char, PT_STRING8 std::string,
  //   PT_UNICODE std::wstring, PT_SYSTIME long long (seconds since 1970 UTC),
  //   PT_BINARY std::vector<unsigned char>, PT_MV_UNICODE std::vector<std::wstring>.
  // Other types, and empty strings and byte vectors, change nothing.
  void set_prop(unsigned int tag, const void* value);
  // set_prop of a PT_UNICODE tag for a text already encoded by
  // valid_wstring_to_bytes, so that the encoding can be done elsewhere.
  void set_prop_utf16le(unsigned int tag, const std::vector<unsigned char>& units);

  // Finishes the attached messages, saves the tables and the node, and keeps
  // the folder's unread count in step with the read flag. May run again.
  void save();
  // Until each save, new properties reach the property context's index only
  // then, written once (property_bag::defer_index_writes): for a writer that
  // sets all of a message's properties before saving it.
  void defer_property_index() { m_bag->defer_index_writes(); }

  // Subnode 0x671; key_not_found<unsigned int> when the message has none.
  boost::shared_ptr<table_impl> get_attachment_table();
  // Replaces the attachment table (one its user has made).
  void set_attachment_table(const boost::shared_ptr<table_impl>& table) { m_attachments = table; }
  // Subnode 0x692.
  boost::shared_ptr<table_impl> get_recipient_table();

  std::vector<attached_message>& attached_messages() { return m_attached; }

  unsigned int get_id() const;
  const boost::shared_ptr<property_bag>& get_property_bag() const { return m_bag; }
  // The node the property context works on; subnodes are made in it.
  node& get_node();
  const boost::shared_ptr<folder>& get_folder() const { return m_parent; }

 private:
  friend boost::shared_ptr<message> make_message(const node&, const boost::shared_ptr<folder>&);
  message(const node& n, const boost::shared_ptr<folder>& parent);

  void finish_attached_messages();
  void update_unread_count();
  boost::shared_ptr<table_impl> contents_row_table(unsigned int tag, unsigned int& row) const;

  boost::shared_ptr<property_bag> m_bag;
  boost::shared_ptr<table_impl> m_attachments;  // empty until first used
  boost::shared_ptr<table_impl> m_recipients;   // empty until first used
  boost::shared_ptr<folder> m_parent;           // empty for a message opened without folder
  std::vector<attached_message> m_attached;     // appended by the converter, consumed by save
  bool m_read_at_load;  // read bit of PR_MESSAGE_FLAGS when made, or after the last unread change
};

// A message over that node; its property context is opened now.
boost::shared_ptr<message> make_message(const node& n, const boost::shared_ptr<folder>& parent);

}  // namespace pstlib
