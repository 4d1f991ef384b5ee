// The content of the template, following the minimal PST of [MS-PST] 2.7.1:
//
//   0x21   message store      record key, display name, password 0, valid-folder
//                             mask, entry ids of IPM subtree, wastebasket,
//                             common views and finder
//   0x61   name-to-id map     251 buckets; PidLidReminderSet and PidNameKeywords
//   0x122  root folder        (parent itself) with tables 0x12D, 0x12E, 0x12F;
//                             its hierarchy lists, in this order:
//     0x8022 top folder       "Top of Personal Folders", IPF.Note; lists only
//       0x8062                "Deleted Items", IPF.Note (the wastebasket)
//     0x8042 search root      "Search Root" (finder)
//     0x2223 spam search      "SPAM Search Folder 2", a search folder
//                             ([MS-PST] 2.7.3.4.4) with its search update
//                             queue 0x2226 (empty), search criteria object
//                             0x2227 and search contents table 0x2230, as in
//                             Outlook's new stores
//     0x8082 common views     "IPM_COMMON_VIEWS"
//   0x1E1, 0x261              search management queue and domain object, empty
//   0x201                     search activity list: 0x2223, the one active
//                             search folder, as in Outlook's new stores
//   table templates           0x60D hierarchy, 0x60E contents, 0x60F associated
//                             contents, 0x610 search contents, 0x62B, 0x64C,
//                             0x671 attachments, 0x692 recipients, 0x6B6,
//                             0x6D7, 0x6F8
//
// Every folder node has its three tables at the same NID index (types 0x0D,
// 0x0E, 0x0F) with the template columns. Folder NIDs come from the database's
// counters in this order, so that later folders and messages never meet them.
// Nothing here reads the clock or a random source: same variant, same bytes.

#include "tools/template_generator/template_builder.h"

#include <stdexcept>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "pst/ltp/name_id_map.h"
#include "pst/ltp/property_bag.h"
#include "pst/ltp/table.h"
#include "pst/messaging/inline_props.h"
#include "pst/messaging/property_tags.h"
#include "pst/ndb/crc.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/header.h"
#include "pst/ndb/empty_file.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/node.h"
#include "pst/util/charset_conversions.h"

namespace template_generator {

namespace {

using pstlib::node;

typedef std::vector<unsigned int> column_list;

const unsigned int nid_message_store = 0x21;
const unsigned int nid_name_id_map = 0x61;
const unsigned int nid_root_folder = 0x122;
const unsigned int nid_search_management_queue = 0x1E1;
const unsigned int nid_search_activity_list = 0x201;
const unsigned int nid_search_domain_object = 0x261;
const unsigned int nid_spam_search_folder = 0x2223;

// [MS-PST] 2.4.3.1 PR_VALID_FOLDER_MASK bits.
const unsigned int folder_mask_ipm_subtree = 0x01;
const unsigned int folder_mask_wastebasket = 0x08;
const unsigned int folder_mask_common_views = 0x40;
const unsigned int folder_mask_finder = 0x80;

// The hash table size Outlook gives a new store ([MS-PST] 2.4.7.5: a prime).
const unsigned int nameid_bucket_count = 251;

// The store's MAPI uid: a fixed value, so that the template is reproducible.
// Each output file gets a random one of its own when it is copied from here.
const unsigned char store_uid[16] = {0x51, 0x75, 0x6F, 0x72, 0x76, 0x61, 0x6E, 0x65,
                                     0x54, 0x65, 0x6D, 0x70, 0x6C, 0x61, 0x74, 0x65};

const column_list hierarchy_columns = {0x0E300102, 0x0E330014, 0x0E340102, 0x0E380003, 0x3001001F,
                                       0x36020003, 0x36030003, 0x360A000B, 0x3613001F, 0x66350003,
                                       0x66360003, 0x67F20003, 0x67F30003};
// The columns of [MS-PST] 2.4.4.5.1 with those a new message's row fills
// (the zeroed cells and PR_SEARCH_KEY), so that no column is added while converting.
const column_list contents_columns = {
    0x00170003, 0x001A001F, 0x00360003, 0x0037001F, 0x00390040, 0x0042001F, 0x0057000B, 0x0058000B,
    0x0070001F, 0x00710102, 0x0E03001F, 0x0E04001F, 0x0E060040, 0x0E070003, 0x0E080003, 0x0E170003,
    0x0E300102, 0x0E330014, 0x0E340102, 0x0E380003, 0x0E3C0102, 0x0E3D0102, 0x10970003, 0x30080040,
    0x300B0102, 0x30130102, 0x65C60003, 0x67F20003, 0x67F30003};
const column_list associated_contents_columns = {
    0x001A001F, 0x0E070003, 0x0E170003, 0x3001001F, 0x67F20003, 0x67F30003, 0x6800001F, 0x6803000B,
    0x68051003, 0x682F001F, 0x70030003, 0x70040102, 0x70050102, 0x7006001F, 0x70070003};
const column_list search_contents_columns = {
    0x00170003, 0x001A001F, 0x00360003, 0x0037001F, 0x0042001F, 0x0057000B, 0x0058000B,
    0x0E03001F, 0x0E04001F, 0x0E05001F, 0x0E060040, 0x0E070003, 0x0E080003, 0x0E170003,
    0x0E2A000B, 0x30080040, 0x67F10003, 0x67F20003, 0x67F30003};
const column_list attachment_columns = {0x0E200003, 0x3704001F, 0x37050003, 0x370B0003, 0x67F20003, 0x67F30003};
const column_list recipient_columns = {0x0C150003, 0x0E0F000B, 0x0FF90102, 0x0FFE0003, 0x0FFF0102,
                                       0x3001001F, 0x3002001F, 0x3003001F, 0x300B0102, 0x39000003,
                                       0x39FE001F, 0x39FF001F, 0x3A40000B, 0x67F20003, 0x67F30003};

struct table_template {
  unsigned int nid;
  const column_list* columns;
};

const column_list receive_folder_columns = {0x001A001F, 0x66050003, 0x67F20003, 0x67F30003};
const column_list outgoing_queue_columns = {0x00390040, 0x0E100003, 0x0E140003, 0x67F20003, 0x67F30003};
const column_list queue_columns = {0x0E330014, 0x0E370102, 0x0E380003, 0x67F20003, 0x67F30003};
const column_list changed_objects_columns = {0x001A001F, 0x0E300102, 0x0E310102, 0x0E330014, 0x0E340102,
                                             0x0E380003, 0x0E3E0102, 0x67F20003, 0x67F30003};
const column_list deleted_objects_columns = {0x0E330014, 0x30070040, 0x67F20003, 0x67F30003};

const table_template table_templates[] = {
    {0x60D, &hierarchy_columns},      {0x60E, &contents_columns},      {0x60F, &associated_contents_columns},
    {0x610, &search_contents_columns}, {0x62B, &receive_folder_columns}, {0x64C, &outgoing_queue_columns},
    {0x671, &attachment_columns},     {0x692, &recipient_columns},     {0x6B6, &queue_columns},
    {0x6D7, &changed_objects_columns}, {0x6F8, &deleted_objects_columns},
};

struct folder_content {
  unsigned int nid;
  unsigned int parent;
  std::wstring name;
  std::wstring container_class;  // empty: none
  bool has_subfolders;
};

std::vector<unsigned char> entry_id(unsigned int nid) {
  // [MS-PST] 2.4.3.2 EntryID: rgbFlags (4, zero), uid (16), nid (4).
  const size_t flags_size = 4, uid_size = sizeof store_uid;
  std::vector<unsigned char> id(flags_size + uid_size + 4, 0);
  for (size_t i = 0; i < uid_size; ++i) id[flags_size + i] = store_uid[i];
  for (size_t i = 0; i < 4; ++i) id[flags_size + uid_size + i] = static_cast<unsigned char>(nid >> (8 * i));
  return id;
}

boost::shared_ptr<pstlib::property_bag> new_property_context(const pstlib::shared_db_ptr& db, unsigned int nid,
                                                             unsigned int parent) {
  node n = db->create_node(nid);
  n->set_parent_id(parent);
  return boost::shared_ptr<pstlib::property_bag>(new pstlib::property_bag(n));
}

boost::shared_ptr<pstlib::table_impl> new_table(const pstlib::shared_db_ptr& db, unsigned int nid,
                                                const column_list& columns) {
  const boost::shared_ptr<pstlib::table_impl> table = pstlib::create_table_context(db->create_node(nid));
  // Cells go in the order their columns are added: the row id and row
  // version must take offsets 0 and 4 ([MS-PST] 2.3.4.4.1).
  table->add_column(pstlib::tag_ltp_row_id);
  table->add_column(pstlib::tag_ltp_row_ver);
  for (unsigned int tag : columns)
    if (tag != pstlib::tag_ltp_row_id && tag != pstlib::tag_ltp_row_ver) table->add_column(tag);
  return table;
}

// The new file already brings some of these (readers refuse an empty NBT).
void ensure_empty_node(const pstlib::shared_db_ptr& db, unsigned int nid) {
  if (!db->node_exists(nid)) db->create_node(nid)->save();
}

void write_folder(const pstlib::shared_db_ptr& db, const folder_content& folder,
                  const std::vector<const folder_content*>& children) {
  const boost::shared_ptr<pstlib::property_bag> bag = new_property_context(db, folder.nid, folder.parent);
  if (folder.name.empty()) {
    // The root folder's name is present and empty: HNID 0, no heap item.
    bag->set_root(bag->get_root()->insert(static_cast<unsigned short>(pstlib::tag_display_name >> 16),
                                          pstlib::disk::prop_entry{static_cast<unsigned short>(pstlib::tag_display_name), 0}));
  } else {
    bag->write_prop_wstring(pstlib::tag_display_name, folder.name);
  }
  pstlib::write_long_prop(*bag, pstlib::tag_content_count, 0);
  pstlib::write_long_prop(*bag, pstlib::tag_content_unread, 0);
  pstlib::write_boolean_prop(*bag, pstlib::tag_subfolders, folder.has_subfolders ? 1 : 0);
  if (!folder.container_class.empty()) bag->write_prop_wstring(pstlib::tag_container_class, folder.container_class);
  bag->get_node()->save();

  const unsigned int index = pstlib::get_nid_index(folder.nid);
  const boost::shared_ptr<pstlib::table_impl> hierarchy =
      new_table(db, db->make_nid(pstlib::nid_type_hierarchy_table, index), hierarchy_columns);
  for (const folder_content* child : children) {
    const unsigned int row = hierarchy->add_row(child->nid);
    hierarchy->set_cell_bytes(row, pstlib::tag_display_name, pstlib::wstring_to_bytes(child->name));
    hierarchy->set_cell_value(row, pstlib::tag_content_count, 0);
    hierarchy->set_cell_value(row, pstlib::tag_content_unread, 0);
    hierarchy->set_cell_value(row, pstlib::tag_subfolders, child->has_subfolders ? 1 : 0);
    if (!child->container_class.empty())
      hierarchy->set_cell_bytes(row, pstlib::tag_container_class, pstlib::wstring_to_bytes(child->container_class));
  }
  hierarchy->save();
  new_table(db, db->make_nid(pstlib::nid_type_contents_table, index), contents_columns)->save();
  new_table(db, db->make_nid(pstlib::nid_type_associated_contents_table, index), associated_contents_columns)
      ->save();
}

// A search folder ([MS-PST] 2.4.8.6): its property context, an empty search
// update queue, its search criteria object and its search contents table, all
// at the folder's NID index. It has no hierarchy or contents table.
void write_search_folder(const pstlib::shared_db_ptr& db, const folder_content& folder) {
  const boost::shared_ptr<pstlib::property_bag> bag = new_property_context(db, folder.nid, folder.parent);
  bag->write_prop_wstring(pstlib::tag_display_name, folder.name);
  pstlib::write_long_prop(*bag, pstlib::tag_content_count, 0);
  pstlib::write_long_prop(*bag, pstlib::tag_content_unread, 0);
  pstlib::write_boolean_prop(*bag, pstlib::tag_subfolders, 0);
  bag->get_node()->save();

  const unsigned int index = pstlib::get_nid_index(folder.nid);
  ensure_empty_node(db, db->make_nid(pstlib::nid_type_search_update_queue, index));
  const boost::shared_ptr<pstlib::property_bag> criteria =
      new_property_context(db, db->make_nid(pstlib::nid_type_search_criteria_object, index), 0);
  pstlib::write_long_prop(*criteria, pstlib::tag_search_criteria_660b, 0);
  criteria->get_node()->save();
  new_table(db, db->make_nid(pstlib::nid_type_search_contents_table, index), search_contents_columns)->save();
}

// The search activity list: the NIDs of the store's active search folders,
// 4 bytes each, little-endian ([MS-PST] 2.4.8).
void write_search_activity_list(const pstlib::shared_db_ptr& db, const std::vector<unsigned int>& search_folders) {
  std::vector<unsigned char> nids;
  for (unsigned int nid : search_folders)
    for (int i = 0; i < 4; ++i) nids.push_back(static_cast<unsigned char>(nid >> (8 * i)));
  node list = db->node_exists(nid_search_activity_list) ? db->lookup_node(nid_search_activity_list)
                                                         : db->create_node(nid_search_activity_list);
  list->resize(nids.size());
  list->write(nids, 0, 0);
  list->save();
}

unsigned int next_folder_nid(const pstlib::shared_db_ptr& db, unsigned int expected) {
  const unsigned int nid = db->alloc_nid(pstlib::nid_type_normal_folder);
  if (nid != expected) throw std::logic_error("the new file's folder counter is not the one of [MS-PST] 2.7.1");
  return nid;
}

void write_store(const pstlib::shared_db_ptr& db, unsigned int top, unsigned int wastebasket,
                 unsigned int finder, unsigned int common_views) {
  const boost::shared_ptr<pstlib::property_bag> store = new_property_context(db, nid_message_store, 0);
  store->write_prop_bytes(pstlib::tag_record_key, std::vector<unsigned char>(store_uid, store_uid + sizeof store_uid));
  store->write_prop_wstring(pstlib::tag_display_name, L"Personal Folders");
  pstlib::write_long_prop(*store, pstlib::tag_valid_folder_mask,
                          folder_mask_ipm_subtree | folder_mask_wastebasket | folder_mask_common_views |
                              folder_mask_finder);
  store->write_prop_bytes(pstlib::tag_ipm_subtree_entry_id, entry_id(top));
  store->write_prop_bytes(pstlib::tag_ipm_wastebasket_entry_id, entry_id(wastebasket));
  store->write_prop_bytes(pstlib::tag_common_views_entry_id, entry_id(common_views));
  store->write_prop_bytes(pstlib::tag_finder_entry_id, entry_id(finder));
  pstlib::write_long_prop(*store, pstlib::tag_pst_password, 0);
  store->get_node()->save();
}

void append_u32(std::vector<unsigned char>& bytes, unsigned int value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// NAMEID ([MS-PST] 2.4.7.1): dwPropertyID, then N | wGuid << 1, then wPropIdx.
void append_nameid(std::vector<unsigned char>& bytes, unsigned int property_id, bool is_string,
                   unsigned short guid_index, unsigned short prop_index) {
  append_u32(bytes, property_id);
  append_u32(bytes, (static_cast<unsigned int>(guid_index << 1) | (is_string ? 1u : 0u)) |
                        (static_cast<unsigned int>(prop_index) << 16));
}

// The named properties the map starts with, as Outlook's own new stores hold
// them: readers refuse a map whose GUID or entry stream is empty.
struct initial_named_property {
  unsigned short guid_index;  // 2 PS_PUBLIC_STRINGS, 3 the first GUID of the stream
  const wchar_t* name;        // empty for a numbered one
  unsigned int number;
};
// PSETID_Common {00062008-0000-0000-C000-000000000046}, the only GUID of the stream.
const unsigned char psetid_common[16] = {0x08, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const initial_named_property initial_named_properties[] = {
    {3, L"", 0x8503},         // PidLidReminderSet: property id 0x8000
    {2, L"Keywords", 0},      // PidNameKeywords: property id 0x8001
};

void write_name_id_map(const pstlib::shared_db_ptr& db) {
  std::vector<unsigned char> strings, entries;
  std::vector<std::vector<unsigned char>> buckets(nameid_bucket_count);
  unsigned short prop_index = 0;
  for (const initial_named_property& p : initial_named_properties) {
    const bool is_string = p.name[0] != 0;
    unsigned int key = p.number, hash = p.number;
    if (is_string) {
      const std::vector<unsigned char> name = pstlib::wstring_to_bytes(p.name);
      key = static_cast<unsigned int>(strings.size());
      hash = pstlib::compute_crc(name);
      append_u32(strings, static_cast<unsigned int>(name.size()));
      strings.insert(strings.end(), name.begin(), name.end());
    }
    append_nameid(entries, key, is_string, p.guid_index, prop_index);
    const unsigned int bucket = (hash ^ ((static_cast<unsigned int>(p.guid_index) << 1) | (is_string ? 1u : 0u))) %
                                nameid_bucket_count;
    append_nameid(buckets[bucket], hash, is_string, p.guid_index, prop_index);
    ++prop_index;
  }

  const boost::shared_ptr<pstlib::property_bag> map = new_property_context(db, nid_name_id_map, 0);
  pstlib::write_long_prop(*map, pstlib::tag_nameid_bucket_count, nameid_bucket_count);
  map->write_prop_bytes(pstlib::tag_nameid_guid_stream, std::vector<unsigned char>(psetid_common, psetid_common + 16));
  map->write_prop_bytes(pstlib::tag_nameid_entry_stream, entries);
  map->write_prop_bytes(pstlib::tag_nameid_string_stream, strings);
  for (unsigned int b = 0; b < nameid_bucket_count; ++b)
    if (!buckets[b].empty()) map->write_prop_bytes(pstlib::tag_nameid_first_bucket + (b << 16), buckets[b]);
  map->get_node()->save();
}

}  // namespace

void build_template(const std::string& path, pst_variant variant) {
  const bool unicode = variant == pst_variant::unicode;
  pstlib::create_empty_pst(path, unicode ? pstlib::pst_format_unicode : pstlib::pst_format_ansi, pstlib::crypt_permute);
  pstlib::shared_db_ptr db;
  if (unicode)
    db.reset(new pstlib::database_impl<unsigned long long>(path));
  else
    db.reset(new pstlib::database_impl<unsigned int>(path));

  // [MS-PST] 2.7.1 gives these NIDs; the counters of a new file hand them out in this order.
  const unsigned int top = next_folder_nid(db, 0x8022);
  const unsigned int search_root = next_folder_nid(db, 0x8042);
  const unsigned int deleted_items = next_folder_nid(db, 0x8062);
  const unsigned int common_views = next_folder_nid(db, 0x8082);

  write_store(db, top, deleted_items, search_root, common_views);
  write_name_id_map(db);

  const folder_content root{nid_root_folder, nid_root_folder, L"", L"", true};
  const folder_content top_folder{top, nid_root_folder, L"Top of Personal Folders", L"IPF.Note", true};
  const folder_content search_folder{search_root, nid_root_folder, L"Search Root", L"", false};
  const folder_content spam{nid_spam_search_folder, nid_root_folder, L"SPAM Search Folder 2", L"", false};
  const folder_content views{common_views, nid_root_folder, L"IPM_COMMON_VIEWS", L"", false};
  const folder_content wastebasket{deleted_items, top, L"Deleted Items", L"IPF.Note", false};
  write_folder(db, root, {&top_folder, &search_folder, &spam, &views});
  write_folder(db, top_folder, {&wastebasket});
  write_folder(db, search_folder, {});
  write_folder(db, views, {});
  write_folder(db, wastebasket, {});
  write_search_folder(db, spam);

  ensure_empty_node(db, nid_search_management_queue);
  write_search_activity_list(db, {nid_spam_search_folder});
  ensure_empty_node(db, nid_search_domain_object);
  for (const table_template& t : table_templates) new_table(db, t.nid, *t.columns)->save();

  db->commit(true);
}

}  // namespace template_generator
