/*
 * Presents a mail folder over its PST nodes: iterates over sub-folders and messages, adds messages
 * and keeps the counts. The iterators run over row numbers; dereferencing one takes the row's id,
 * looks up that node and builds a new object holding this folder as parent. Opened tables are kept
 * in members, so changes gather in one object until saved. A count goes to the property context
 * first, then to the parent's row.
 */
#include "pst/messaging/folder.h"

#include <ctime>
#include <initializer_list>

#include "pst/messaging/inline_props.h"
#include "pst/messaging/message.h"
#include "pst/messaging/property_tags.h"
#include "pst/messaging/search_key.h"
#include "pst/ndb/ids.h"

namespace pstlib {

namespace {

// Cells of a new message's contents row that start at 0; the template's
// contents table carries each of these columns.
const unsigned int zeroed_contents_cells[] = {0x0E300102, 0x0E330014, 0x0E340102, 0x0E380003,
                                              0x0E3C0102, 0x0E3D0102, 0x10970003};

const unsigned int nid_recipient_table_template = 0x692;

// Swaps the type bits of the folder's NID and keeps its index: with the type in the low five bits,
// folder 0x8022 and type 0x0D give 0x802D.
unsigned int table_nid(unsigned int folder_nid, unsigned int type) {
  return (folder_nid & ~nid_type_mask) | type;
}

}  // namespace

boost::shared_ptr<folder> folder_transform_row::operator()(unsigned int row) const {
  return make_folder(m_db, m_db->lookup_node(m_rows->get_row_id(row)), m_parent);
}

boost::shared_ptr<message> message_transform_row::operator()(unsigned int row) const {
  return make_message(m_db->lookup_node(m_rows->get_row_id(row)), m_parent);
}

bool skip_non_folder_rows::operator()(unsigned int row) const {
  return get_nid_type(m_rows->get_row_id(row)) == nid_type_normal_folder;
}

boost::shared_ptr<folder> make_folder(const boost::shared_ptr<db_context>& db, const node& n,
                                      const boost::shared_ptr<folder>& parent) {
  return boost::shared_ptr<folder>(new folder(db, n, parent));
}

folder::folder(const boost::shared_ptr<db_context>& db, const node& n, const boost::shared_ptr<folder>& parent)
    : m_db(db), m_bag(new property_bag(n)), m_parent(parent), m_saves_held(false) {}

// m_parent owns the parent, so its cache still exists here. No shared_ptr owns this folder any
// more, so an entry that pointed to it has expired. The catch keeps exceptions from leaving the
// destructor.
folder::~folder() {
  if (!m_parent) return;
  try {
    // Only a dead entry goes: another live folder object cached under this
    // name keeps its place, so that its callers keep one object per node.
    std::map<std::wstring, boost::weak_ptr<folder>>& cache = m_parent->child_cache();
    const auto entry = cache.find(m_bag->read_prop<std::wstring>(tag_display_name));
    if (entry != cache.end() && entry->second.expired()) cache.erase(entry);
  } catch (...) {
    // A name that cannot be read leaves a weak entry that only stops resolving.
  }
}

unsigned int folder::get_id() const { return m_bag->get_node()->get_id(); }

boost::shared_ptr<table_impl> folder::open_folder_table(unsigned int type) {
  return open_table(m_db->lookup_node(table_nid(get_id(), type)));
}

boost::shared_ptr<table_impl> folder::get_hierarchy_table() {
  if (!m_hierarchy) m_hierarchy = open_folder_table(nid_type_hierarchy_table);
  return m_hierarchy;
}

boost::shared_ptr<table_impl> folder::get_contents_table() {
  if (!m_contents) m_contents = open_folder_table(nid_type_contents_table);
  return m_contents;
}

void folder::set_associated_contents_table(const boost::shared_ptr<table_impl>& table) {
  m_associated_contents = table;
}

// The filter is given the end position so that skipping unwanted rows stops at the last one. The
// row count is read here and again in subfolder_end, so both iterators must be taken over the same
// rows.
folder_iterator folder::subfolder_begin() {
  const boost::shared_ptr<table_impl> rows = get_hierarchy_table();
  const skip_non_folder_rows keep(rows);
  const row_number_iterator first(0), last(static_cast<unsigned int>(rows->size()));
  return folder_iterator(boost::make_filter_iterator(keep, first, last),
                         folder_transform_row(m_db, shared_from_this(), rows));
}

folder_iterator folder::subfolder_end() {
  const boost::shared_ptr<table_impl> rows = get_hierarchy_table();
  const skip_non_folder_rows keep(rows);
  const row_number_iterator last(static_cast<unsigned int>(rows->size()));
  return folder_iterator(boost::make_filter_iterator(keep, last, last),
                         folder_transform_row(m_db, shared_from_this(), rows));
}

message_iterator folder::message_begin() {
  const boost::shared_ptr<table_impl> rows = get_contents_table();
  return message_iterator(row_number_iterator(0), message_transform_row(m_db, shared_from_this(), rows));
}

message_iterator folder::message_end() {
  const boost::shared_ptr<table_impl> rows = get_contents_table();
  return message_iterator(row_number_iterator(static_cast<unsigned int>(rows->size())),
                          message_transform_row(m_db, shared_from_this(), rows));
}

// Finds the row by this folder's NID in the table object the parent keeps. The hold tested is this
// folder's own, not the parent's.
void folder::update_parent_row(unsigned int tag, unsigned long long value) {
  if (!m_parent) return;
  const boost::shared_ptr<table_impl> siblings = m_parent->get_hierarchy_table();
  siblings->set_cell_value(siblings->lookup_row(get_id()), tag, value);
  if (!m_saves_held) siblings->save();
}

void folder::set_unread_count(unsigned int count) {
  write_long_prop(*m_bag, tag_content_unread, count);
  update_parent_row(tag_content_unread, count);
}

boost::shared_ptr<message> folder::create_message(const std::wstring& message_class) {
  const unsigned int nid = m_db->alloc_nid(nid_type_normal_message);
  const boost::shared_ptr<table_impl> contents = get_contents_table();
  // The row must exist before properties are set: set_prop copies a value into the contents table
  // only if it finds the message's row there.
  const unsigned int row = contents->add_row(nid);

  node message_node = m_db->create_node(nid);
  message_node->set_parent_id(get_id());
  // The recipient table starts as a copy of the store's template. The same number names the
  // template among the store's nodes and the subnode inside the message.
  node recipients = message_node->create_subnode(nid_recipient_table_template);
  node recipient_template = m_db->lookup_node(nid_recipient_table_template);
  recipients->take_blocks(*recipient_template);
  message_node->save_subnode(*recipients);

  const boost::shared_ptr<message> created = make_message(message_node, shared_from_this());

  const long long now = static_cast<long long>(std::time(nullptr));
  // Flags of 0 mean unread, which matches the unread count raised below. The message object also
  // started as unread, so its save does not count it twice; if the caller sets the read bit before
  // saving, that save takes one off again.
  const unsigned int no_flags = 0;
  created->set_prop(tag_message_class, &message_class);
  created->set_prop(tag_last_modification_time, &now);
  created->set_prop(tag_creation_time, &now);
  created->set_prop(tag_message_flags, &no_flags);

  const std::vector<unsigned char> search_key = make_search_key();
  // Without the column, set_prop would write the key to the message alone and leave the row
  // without it.
  if (!contents->has_column(tag_search_key)) contents->add_column(tag_search_key);
  created->set_prop(tag_search_key, &search_key);

  for (unsigned int tag : zeroed_contents_cells) contents->set_cell_value(row, tag, 0);

  // With 4 messages of which 1 is unread, the counts become 5 and 2, both here and in the parent's
  // row.
  const unsigned int count = m_bag->get_value_4(tag_content_count) + 1;
  write_long_prop(*m_bag, tag_content_count, count);
  update_parent_row(tag_content_count, count);
  set_unread_count(m_bag->get_value_4(tag_content_unread) + 1);

  if (m_saves_held) return created;
  contents->save();
  m_bag->get_node()->save();
  created->save();
  return created;
}

void folder::save() {
  // Tables that were never opened are null here and have no changes to save.
  for (table_impl* table : {m_hierarchy.get(), m_contents.get(), m_associated_contents.get()})
    if (table) table->save();
  if (m_parent) m_parent->get_hierarchy_table()->save();
  m_bag->get_node()->save();
}

}  // namespace pstlib
