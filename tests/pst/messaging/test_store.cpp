/*
 * Builds small PST stores for tests by copying a template file and adding folders, recipients and
 * attachments to the copy. Many values live twice, in an object's own property bag and in its row
 * of a table owned by the parent, and the writers here fill both so that the two agree. New tables
 * mostly start from the blocks of template nodes in the same database. create_subfolder saves what
 * it touches, while the functions that add to a message leave that message for the caller to save.
 * Nothing here commits, so the caller must do that last.
 */
#include "tests/pst/messaging/test_store.h"

#include <boost/filesystem.hpp>

#include "platform/resources.h"
#include "pst/messaging/inline_props.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/node.h"
#include "pst/util/charset_conversions.h"
#include "tests/support/test_paths.h"

namespace messaging_test {

namespace fs = boost::filesystem;

namespace {

// The low five bits of a node id are its type and the rest its index: 0x60D is type 0x0D with
// index 0x30, and 0x60E and 0x60F are the next two types with the same index.
const unsigned int nid_root_folder = 0x122;
const unsigned int nid_hierarchy_template = 0x60D;
const unsigned int nid_contents_template = 0x60E;
const unsigned int nid_associated_contents_template = 0x60F;
// This id and the next are used in two places: for the template node in the database and for the
// table's subnode inside a message.
const unsigned int nid_attachment_table = 0x671;
const unsigned int nid_recipient_table = 0x692;

// The low 16 bits must suit the writer used: 0x001F for text, 0x0003 for write_long_prop, 0x000B
// for write_boolean_prop and 0x0102 for raw bytes.
const unsigned int tag_display_name = 0x3001001F;
const unsigned int tag_container_class = 0x3613001F;
const unsigned int tag_content_count = 0x36020003;
const unsigned int tag_content_unread = 0x36030003;
const unsigned int tag_subfolders = 0x360A000B;
const unsigned int tag_recipient_type = 0x0C150003;
const unsigned int tag_address_type = 0x3002001F;
const unsigned int tag_email_address = 0x3003001F;
const unsigned int tag_smtp_address = 0x39FE001F;
const unsigned int tag_attach_method = 0x37050003;
const unsigned int tag_rendering_position = 0x370B0003;
const unsigned int tag_attach_size = 0x0E200003;
const unsigned int tag_attach_filename = 0x3704001F;
const unsigned int tag_attach_long_filename = 0x3707001F;
const unsigned int tag_attach_data_bin = 0x37010102;
const unsigned int tag_has_attachments = 0x0E1B000B;
const unsigned int tag_message_flags = 0x0E070003;
const unsigned int tag_message_class = 0x001A001F;
const unsigned int tag_subject = 0x0037001F;
const unsigned int message_flag_has_attach = 0x10;

// The new node takes the template's blocks before open_table reads it, so the table opens with the
// template's content. It is returned unsaved; the callers save it.
boost::shared_ptr<pstlib::table_impl> table_from_template(const pstlib::shared_db_ptr& db, unsigned int type,
                                                          unsigned int index, unsigned int template_nid) {
  pstlib::node n = db->create_node(db->make_nid(type, index));
  pstlib::node source = db->lookup_node(template_nid);
  n->take_blocks(*source);
  return pstlib::open_table(n);
}

void set_text_cell(pstlib::table_impl& table, unsigned int row, unsigned int tag, const std::wstring& text) {
  table.set_cell_bytes(row, tag, pstlib::wstring_to_bytes(text));
}

// A missing table and one without rows are treated alike: both lead to a new table from the
// template. Callers therefore add a row right after this call, so that the next call finds a
// filled table and keeps it.
boost::shared_ptr<pstlib::table_impl> attachment_table(pstlib::message& m) {
  try {
    const boost::shared_ptr<pstlib::table_impl> existing = m.get_attachment_table();
    if (existing->size() > 0) return existing;
  } catch (const pstlib::key_not_found<unsigned int>&) {
  }
  pstlib::node table_node = m.get_node()->create_subnode(nid_attachment_table);
  pstlib::node source = m.get_node()->get_db()->lookup_node(nid_attachment_table);
  table_node->take_blocks(*source);
  const boost::shared_ptr<pstlib::table_impl> made = pstlib::open_table(table_node);
  // Hands the table to the message so that later calls can get it back from there. It is not saved
  // here, nor by the two callers.
  m.set_attachment_table(made);
  return made;
}

// Records the same fact twice, as a boolean property and as a flag bit. The OR keeps other bits,
// such as 0x1 becoming 0x11, and makes repeated calls harmless.
void mark_has_attachments(pstlib::message& m) {
  const unsigned char yes = 1;
  m.set_prop(tag_has_attachments, &yes);
  const unsigned int flags = m.get_property_bag()->get_value_4(tag_message_flags) | message_flag_has_attach;
  m.set_prop(tag_message_flags, &flags);
}

}  // namespace

std::string template_path(variant v) {
  const std::string path = platform::ResourcePath(v == variant::unicode ? "Template.bin" : "Template-ansi.bin");
  return fs::is_regular_file(path) ? path : std::string();
}

pstlib::shared_db_ptr open_pst(const std::string& path) {
  // Only invalid_format leads to the second attempt with 64-bit offsets. Any other error from the
  // first, and every error from the second, reaches the caller.
  try {
    return pstlib::shared_db_ptr(new pstlib::database_impl<unsigned int>(path));
  } catch (const pstlib::invalid_format&) {
    return pstlib::shared_db_ptr(new pstlib::database_impl<unsigned long long>(path));
  }
}

test_store copy_template(const std::string& test_name, variant v) {
  test_store store;
  store.path = (fs::path(test_support::OutputDir(test_name)) / "store.pst").string();
  // copy_file refuses to overwrite by default, so the output directory must not already hold a
  // store.pst.
  fs::copy_file(template_path(v), store.path);
  store.db = open_pst(store.path);
  store.root = pstlib::make_folder(store.db, store.db->lookup_node(nid_root_folder), boost::shared_ptr<pstlib::folder>());
  // The iterator is used without a check against the end, so the template's root must have at
  // least one sub-folder.
  store.top = *store.root->subfolder_begin();
  return store;
}

boost::shared_ptr<pstlib::folder> create_subfolder(const boost::shared_ptr<pstlib::folder>& parent,
                                                   const std::wstring& name,
                                                   const std::vector<unsigned int>& contents_columns) {
  const pstlib::shared_db_ptr& db = parent->get_db();
  const unsigned int nid = db->alloc_nid(pstlib::nid_type_normal_folder);
  pstlib::node n = db->create_node(nid);
  n->set_parent_id(parent->get_id());
  const boost::shared_ptr<pstlib::folder> made = pstlib::make_folder(db, n, parent);

  const boost::shared_ptr<pstlib::table_impl> siblings = parent->get_hierarchy_table();
  // The row is keyed by the new folder's node id, which is how it is looked up later.
  const unsigned int row = siblings->add_row(nid);
  pstlib::write_boolean_prop(*parent->get_property_bag(), tag_subfolders, 1);
  // The parent's own row sits one level up and must show the change too: adding Level 2 to Level 1
  // updates Level 1's row in the table of the top folder. A root without a parent has no such row.
  if (parent->get_parent()) {
    const boost::shared_ptr<pstlib::table_impl> above = parent->get_parent()->get_hierarchy_table();
    above->set_cell_value(above->lookup_row(parent->get_id()), tag_subfolders, 1);
    above->save();
  }

  // From here each value goes to the folder's bag and to its row among the siblings; changing one
  // without the other makes the two disagree.
  pstlib::property_bag& bag = *made->get_property_bag();
  bag.write_prop_wstring(tag_display_name, name);
  set_text_cell(*siblings, row, tag_display_name, name);
  bag.write_prop_wstring(tag_container_class, L"IPF.Note");
  set_text_cell(*siblings, row, tag_container_class, L"IPF.Note");
  pstlib::write_long_prop(bag, tag_content_count, 0);
  siblings->set_cell_value(row, tag_content_count, 0);
  pstlib::write_long_prop(bag, tag_content_unread, 0);
  siblings->set_cell_value(row, tag_content_unread, 0);
  pstlib::write_boolean_prop(bag, tag_subfolders, 0);
  siblings->set_cell_value(row, tag_subfolders, 0);

  // A folder's tables are tied to it by index alone: a folder with id 0x8022 has index 0x401, so
  // its tables are 0x802D, 0x802E and 0x802F.
  const unsigned int index = pstlib::get_nid_index(nid);
  table_from_template(db, pstlib::nid_type_hierarchy_table, index, nid_hierarchy_template)->save();
  if (contents_columns.empty()) {
    table_from_template(db, pstlib::nid_type_contents_table, index, nid_contents_template)->save();
  } else {
    const boost::shared_ptr<pstlib::table_impl> contents =
        pstlib::create_table_context(db->create_node(db->make_nid(pstlib::nid_type_contents_table, index)));
    for (unsigned int tag : contents_columns) contents->add_column(tag);
    contents->save();
  }
  table_from_template(db, pstlib::nid_type_associated_contents_table, index, nid_associated_contents_template)
      ->save();
  // The siblings table and both bags are saved only now, after their last change; the three new
  // tables were saved above.
  siblings->save();
  parent->get_property_bag()->get_node()->save();
  bag.get_node()->save();
  return made;
}

void add_recipient(pstlib::message& m, const std::wstring& name, const std::wstring& address) {
  const boost::shared_ptr<pstlib::table_impl> recipients = m.get_recipient_table();
  // Row ids start at 1: the first recipient gets 1, the second 2. They stay unique only as long as
  // no row is removed.
  const unsigned int row = recipients->add_row(static_cast<unsigned int>(recipients->size()) + 1);
  recipients->set_cell_value(row, tag_recipient_type, 1);
  set_text_cell(*recipients, row, tag_display_name, name);
  set_text_cell(*recipients, row, tag_address_type, L"SMTP");
  set_text_cell(*recipients, row, tag_email_address, address);
  set_text_cell(*recipients, row, tag_smtp_address, address);
}

void add_attachment(pstlib::message& m, const std::wstring& file_name, const std::vector<unsigned char>& data) {
  const boost::shared_ptr<pstlib::table_impl> table = attachment_table(m);
  const pstlib::shared_db_ptr db = m.get_node()->get_db();
  // One id serves as both the attachment's subnode id and its row id, and so links the row to the
  // data.
  const unsigned int nid = db->alloc_nid(pstlib::nid_type_attachment);
  pstlib::property_bag attachment(m.get_node()->create_subnode(nid));
  const unsigned int row = table->add_row(nid);

  attachment.write_prop_wstring(tag_attach_filename, file_name);
  attachment.write_prop_wstring(tag_attach_long_filename, file_name);
  set_text_cell(*table, row, tag_attach_filename, file_name);
  pstlib::write_long_prop(attachment, tag_attach_method, 1);
  table->set_cell_value(row, tag_attach_method, 1);
  pstlib::write_long_prop(attachment, tag_rendering_position, 0xFFFFFFFF);
  table->set_cell_value(row, tag_rendering_position, 0xFFFFFFFF);
  // The name counts twice, for its two properties, at two bytes a character, plus a fixed 12: 10
  // bytes of data named file0.bin give 10 + 2 * 9 * 2 + 12 = 58.
  const unsigned int size = static_cast<unsigned int>(data.size() + 2 * file_name.size() * 2 + 12);
  pstlib::write_long_prop(attachment, tag_attach_size, size);
  table->set_cell_value(row, tag_attach_size, size);
  attachment.write_prop_bytes(tag_attach_data_bin, data);
  // The attachment is saved into the message's node once its last property is written; the message
  // itself still needs its own save.
  m.get_node()->save_subnode(*attachment.get_node());
  mark_has_attachments(m);
}

boost::shared_ptr<pstlib::message> add_attached_message(pstlib::message& m, const std::wstring& subject) {
  const boost::shared_ptr<pstlib::table_impl> table = attachment_table(m);
  const pstlib::shared_db_ptr db = m.get_node()->get_db();
  const unsigned int nid = db->alloc_nid(pstlib::nid_type_attachment);
  pstlib::property_bag attachment(m.get_node()->create_subnode(nid));
  const unsigned int row = table->add_row(nid);
  pstlib::write_long_prop(attachment, tag_attach_method, 5);
  table->set_cell_value(row, tag_attach_method, 5);
  pstlib::write_long_prop(attachment, tag_rendering_position, 0xFFFFFFFF);
  table->set_cell_value(row, tag_rendering_position, 0xFFFFFFFF);
  pstlib::write_long_prop(attachment, tag_attach_size, 0);
  table->set_cell_value(row, tag_attach_size, 0);

  // The nesting is message, attachment, embedded message, recipient table, each a subnode of the
  // one before.
  pstlib::node embedded_node = attachment.get_node()->create_subnode(db->alloc_nid(pstlib::nid_type_normal_message));
  pstlib::node recipients = embedded_node->create_subnode(nid_recipient_table);
  pstlib::node source = db->lookup_node(nid_recipient_table);
  recipients->take_blocks(*source);
  // The recipient table is in place before make_message opens the node, so that add_recipient can
  // be used on the result.
  embedded_node->save_subnode(*recipients);
  const boost::shared_ptr<pstlib::message> embedded = pstlib::make_message(embedded_node, boost::shared_ptr<pstlib::folder>());
  // The pair ties the embedded message to its attachment id in the outer message's list.
  m.attached_messages().push_back(pstlib::message::attached_message(nid, embedded));

  const std::wstring note = L"IPM.Note";
  const unsigned int no_flags = 0;
  embedded->set_prop(tag_message_class, &note);
  embedded->set_prop(tag_message_flags, &no_flags);
  embedded->set_prop(tag_subject, &subject);
  // Saves run from the inside out, embedded message first and then the attachment around it. A
  // caller that changes the returned message must save it again before saving the outer one.
  embedded->save();
  attachment.get_node()->save();
  mark_has_attachments(m);
  return embedded;
}

std::wstring read_text(const pstlib::const_property_object& object, unsigned int tag) {
  // Absent and empty text look the same to the caller; a test that must tell them apart has to ask
  // prop_exists itself.
  if (!object.prop_exists(tag)) return std::wstring();
  return object.read_prop<std::wstring>(tag);
}

}  // namespace messaging_test
