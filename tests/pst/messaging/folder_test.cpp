/*
 * Checks how a folder lists its sub-folders, counts new messages in itself and in its parent's
 * row, and holds back its saves until the store commits. The fixture copies a template store for
 * the running test and variant. The tests then change folders through the open objects and compare
 * the places that must agree: the folder's property bag, its contents table and its row in the
 * parent's hierarchy table. Tests of held saves also open the copy again by path, to see what
 * reached the disk rather than what memory holds. The last test needs no store and checks that
 * search keys do not repeat.
 */
#include "pst/messaging/folder.h"

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pst/messaging/inline_props.h"
#include "pst/messaging/message.h"
#include "pst/messaging/pst.h"
#include "pst/messaging/search_key.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/node.h"
#include "tests/pst/messaging/test_store.h"

using namespace messaging_test;

namespace {

// A property tag holds the property id in its upper 16 bits and the value type in its lower 16.
// 0x3001001F is thus id 0x3001 with type 0x001F, a Unicode string; type 0x0003 is a 32-bit
// integer, 0x0040 a time and 0x0102 binary.
const unsigned int tag_display_name = 0x3001001F;
const unsigned int tag_content_count = 0x36020003;
const unsigned int tag_content_unread = 0x36030003;
const unsigned int tag_creation_time = 0x30070040;
const unsigned int tag_last_modification_time = 0x30080040;
const unsigned int tag_search_key = 0x300B0102;
const unsigned int tag_message_class = 0x001A001F;
const unsigned int tag_message_flags = 0x0E070003;
const unsigned int tag_subject = 0x0037001F;

std::vector<std::wstring> subfolder_names(const boost::shared_ptr<pstlib::folder>& f) {
  std::vector<std::wstring> names;
  for (pstlib::folder_iterator it = f->subfolder_begin(); it != f->subfolder_end(); ++it)
    names.push_back(read_text(*(*it)->get_property_bag(), tag_display_name));
  return names;
}

// In the template, Deleted Items is the only sub-folder of the top folder, so the first one is
// taken. The iterator is not compared with the end, so the top folder must have a normal
// sub-folder.
boost::shared_ptr<pstlib::folder> wastebasket(const test_store& store) { return *store.top->subfolder_begin(); }

// Reads the parent's copy of a counter, in the row found by the folder's node id. The folder must
// have been made with a parent, so the root cannot be passed here.
unsigned int hierarchy_cell(const boost::shared_ptr<pstlib::folder>& f, unsigned int tag) {
  const boost::shared_ptr<pstlib::table_impl> rows = f->get_parent()->get_hierarchy_table();
  return static_cast<unsigned int>(rows->get_cell_value(rows->lookup_row(f->get_id()), tag));
}

class Folder : public ::testing::TestWithParam<variant> {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on an empty
    // store.
    ASSERT_FALSE(template_path(GetParam()).empty()) << "the build made no template";
    // A parameterized test's name ends in a slash and the variant, as in
    // "FirstMessageAddsTheSearchKeyColumn/ansi". The name is cut at the slash, which would
    // otherwise split the path, and "_ansi" is added instead, so the two variants never share a
    // copy.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    store = copy_template("pst/messaging/folder_" + name.substr(0, name.find('/')) +
                              (GetParam() == variant::unicode ? "_unicode" : "_ansi"),
                          GetParam());
  }
  test_store store;
};

TEST_P(Folder, SubfoldersSkipSearchFoldersAndKeepRowOrder) {
  // The template's root lists its spam search folder (NID type 0x03) among
  // the normal folders, and one more is added after them.
  const boost::shared_ptr<pstlib::table_impl> rows = store.root->get_hierarchy_table();
  // Row 2 has to be the search folder, with a normal folder after it; otherwise the list below
  // would not show that the walk goes on past a skipped row.
  EXPECT_EQ(rows->get_row_id(2), pstlib::make_nid_value(pstlib::nid_type_search_folder, 0x111));
  rows->add_row(pstlib::make_nid_value(pstlib::nid_type_search_folder, 0x112));
  EXPECT_EQ(subfolder_names(store.root),
            (std::vector<std::wstring>{L"Top of Personal Folders", L"Search Root", L"IPM_COMMON_VIEWS"}));
  EXPECT_EQ(subfolder_names(store.top), std::vector<std::wstring>{L"Deleted Items"});
  const boost::shared_ptr<pstlib::folder> empty = wastebasket(store);
  EXPECT_TRUE(empty->subfolder_begin() == empty->subfolder_end());
  EXPECT_TRUE(empty->message_begin() == empty->message_end());
}

TEST_P(Folder, CreateMessageCountsItInTheFolderAndItsParentRow) {
  const boost::shared_ptr<pstlib::folder> f = wastebasket(store);
  // The counters start away from the true row count, which is 0 in the template. Adding one gives
  // 6 and 3, while a recount of the rows would give 1, so the test tells the two apart.
  pstlib::write_long_prop(*f->get_property_bag(), tag_content_count, 5);
  f->set_unread_count(2);
  const boost::shared_ptr<pstlib::table_impl> parent_rows = store.top->get_hierarchy_table();
  // Only the message count is put into the parent row by hand. The unread cell is left to the
  // folder's own methods and must still reach 3.
  parent_rows->set_cell_value(parent_rows->lookup_row(f->get_id()), tag_content_count, 5);

  const size_t rows_before = f->get_contents_table()->size();
  const std::time_t before = std::time(nullptr);
  const boost::shared_ptr<pstlib::message> m = f->create_message(L"IPM.Note");
  const std::time_t after = std::time(nullptr);

  EXPECT_EQ(f->get_property_bag()->get_value_4(tag_content_count), 6u);
  EXPECT_EQ(f->get_property_bag()->get_value_4(tag_content_unread), 3u);
  EXPECT_EQ(hierarchy_cell(f, tag_content_count), 6u);
  EXPECT_EQ(hierarchy_cell(f, tag_content_unread), 3u);
  const boost::shared_ptr<pstlib::table_impl> contents = f->get_contents_table();
  // Fatal on failure, because the next check reads the row at position rows_before, which exists
  // only if a row was appended.
  ASSERT_EQ(contents->size(), rows_before + 1);
  EXPECT_EQ(contents->get_row_id(static_cast<unsigned int>(rows_before)), m->get_id());
  EXPECT_EQ(pstlib::get_nid_type(m->get_id()), pstlib::nid_type_normal_message);
  EXPECT_EQ(m->get_node()->get_parent_id(), f->get_id());

  const pstlib::property_bag& bag = *m->get_property_bag();
  EXPECT_EQ(read_text(bag, tag_message_class), L"IPM.Note");
  // With flags 0 the read bit is clear, so the new message is unread. That is why the unread count
  // above went from 2 to 3.
  EXPECT_EQ(bag.get_value_4(tag_message_flags), 0u);
  const unsigned long long created = bag.get_value_8(tag_creation_time);
  EXPECT_EQ(created, bag.get_value_8(tag_last_modification_time));
  // The epoch is 1970-01-01 as a FILETIME, which counts 100 ns ticks, so one second is 10,000,000
  // of them. The upper bound leaves no room for a fraction: half a second past "after" would be
  // 5,000,000 ticks too many, so the creation time must be in whole seconds.
  const unsigned long long epoch = 0x019DB1DED53E8000ULL, second = 10000000ULL;
  EXPECT_GE(created, epoch + second * static_cast<unsigned long long>(before));
  EXPECT_LE(created, epoch + second * static_cast<unsigned long long>(after));
  EXPECT_EQ(bag.get_value_variable(tag_search_key).size(), 16u);

  // The contents row mirrors what the message holds.
  const unsigned int row = contents->lookup_row(m->get_id());
  EXPECT_EQ(contents->get_cell_value(row, tag_last_modification_time), created);
  EXPECT_EQ(contents->read_cell(row, tag_search_key), bag.get_value_variable(tag_search_key));
  EXPECT_EQ(contents->get_cell_value(row, 0x10970003), 0u);
  EXPECT_EQ(f->message_begin() + static_cast<long>(rows_before) + 1, f->message_end());
}

TEST_P(Folder, FirstMessageAddsTheSearchKeyColumn) {
  // These nine columns leave out the search key. After two messages the table must have ten, so
  // the first message adds the column and the second must not add it again.
  const std::vector<unsigned int> columns = {0x67F20003, 0x67F30003, 0x0E300102, 0x0E330014, 0x0E340102,
                                             0x0E380003, 0x0E3C0102, 0x0E3D0102, 0x10970003};
  const boost::shared_ptr<pstlib::folder> f = create_subfolder(store.top, L"Bare", columns);
  ASSERT_FALSE(f->get_contents_table()->has_column(tag_search_key));
  const boost::shared_ptr<pstlib::message> first = f->create_message(L"IPM.Note");
  const boost::shared_ptr<pstlib::message> second = f->create_message(L"IPM.Note");
  const boost::shared_ptr<pstlib::table_impl> contents = f->get_contents_table();
  ASSERT_TRUE(contents->has_column(tag_search_key));
  EXPECT_EQ(contents->get_columns().size(), columns.size() + 1);
  const std::vector<unsigned char> key1 = first->get_property_bag()->get_value_variable(tag_search_key);
  const std::vector<unsigned char> key2 = second->get_property_bag()->get_value_variable(tag_search_key);
  EXPECT_NE(key1, key2);
  EXPECT_EQ(contents->read_cell(contents->lookup_row(first->get_id()), tag_search_key), key1);
  EXPECT_EQ(contents->read_cell(contents->lookup_row(second->get_id()), tag_search_key), key2);
}

TEST_P(Folder, FolderWithoutParentUpdatesOnlyItsOwnCounters) {
  // The root has no parent row to update, and creating a message must work all the same. The
  // returned messages are dropped at once, yet both stay counted.
  store.root->create_message(L"IPM.Note");
  store.root->create_message(L"IPM.Note");
  EXPECT_EQ(store.root->get_property_bag()->get_value_4(tag_content_count), 2u);
  EXPECT_EQ(store.root->get_property_bag()->get_value_4(tag_content_unread), 2u);
  EXPECT_EQ(store.root->get_contents_table()->size(), 2u);
}

TEST_P(Folder, DestroyedSubfolderLeavesTheChildCache) {
  boost::shared_ptr<pstlib::folder> child = create_subfolder(store.top, L"Archive");
  // The cache holds weak pointers, so this entry does not keep the child alive.
  store.top->child_cache()[L"Archive"] = child;
  ASSERT_EQ(store.top->child_cache().size(), 1u);
  // Walking the sub-folders makes and drops other objects named "Archive";
  // the cached live one stays.
  EXPECT_EQ(subfolder_names(store.top), (std::vector<std::wstring>{L"Deleted Items", L"Archive"}));
  ASSERT_EQ(store.top->child_cache().size(), 1u);
  // The dropped objects had the same name as this entry. A destructor that erased by name alone
  // would have removed it, so a folder may only take out an entry that is its own.
  EXPECT_EQ(store.top->child_cache()[L"Archive"].lock(), child);
  const boost::weak_ptr<pstlib::folder> watch = child;
  // This was the last owner, as the expired weak pointer confirms, so the destructor runs here and
  // must clear the entry from the parent's cache.
  child.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(store.top->child_cache().empty());
}

// The folder, its contents row and its parent's row as a fresh reader of the file sees them.
struct committed_folder {
  unsigned int count, unread, parent_count, parent_unread;
  std::vector<std::wstring> subjects;
  // Taken from the contents rows, while the subjects come from the messages' own properties, so a
  // row left out of date shows up here. Both lists follow the message order.
  std::vector<unsigned int> row_flags;
};

committed_folder read_committed(const std::string& path, unsigned int parent_nid, unsigned int nid) {
  const pstlib::shared_db_ptr db = open_pst(path);
  // The parent is opened with no parent of its own, which is enough, since only its hierarchy
  // table is needed. The folder below does get its parent, because hierarchy_cell goes through it.
  const boost::shared_ptr<pstlib::folder> parent = pstlib::make_folder(db, db->lookup_node(parent_nid), {});
  const boost::shared_ptr<pstlib::folder> f = pstlib::make_folder(db, db->lookup_node(nid), parent);
  committed_folder seen{f->get_property_bag()->get_value_4(tag_content_count),
                        f->get_property_bag()->get_value_4(tag_content_unread),
                        hierarchy_cell(f, tag_content_count), hierarchy_cell(f, tag_content_unread), {}, {}};
  const boost::shared_ptr<pstlib::table_impl> contents = f->get_contents_table();
  for (pstlib::message_iterator m = f->message_begin(); m != f->message_end(); ++m) {
    seen.subjects.push_back(read_text(*(*m)->get_property_bag(), tag_subject));
    seen.row_flags.push_back(
        static_cast<unsigned int>(contents->get_cell_value(contents->lookup_row((*m)->get_id()), tag_message_flags)));
  }
  return seen;
}

// Held saves: the messages' nodes are the caller's to save; the folder's
// tables, counters and parent row change in memory and reach the database
// only with the folder's save, which the store's commit makes.
TEST_P(Folder, HeldSavesReachTheFileWithTheStoreCommit) {
  const boost::shared_ptr<pstlib::folder> f = wastebasket(store);
  // The low five bits of a node id are its type, and a folder's contents table shares the folder's
  // index. Swapping the type bits gives the table's id: folder 0x8062 would have its contents
  // table at 0x806E.
  const unsigned int contents_nid = (f->get_id() & ~0x1Fu) | pstlib::nid_type_contents_table;
  // The data block ids are noted before any change. If they are the same after the messages are
  // made, neither node has been saved.
  const unsigned long long contents_data = store.db->lookup_node_info(contents_nid).bidData;
  const unsigned long long folder_data = store.db->lookup_node_info(f->get_id()).bidData;
  pstlib::pst file(store.db);
  file.hold_folder_saves(f);
  ASSERT_TRUE(f->saves_held());

  for (int i = 0; i < 3; ++i) {
    const boost::shared_ptr<pstlib::message> m = f->create_message(L"IPM.Note");
    EXPECT_FALSE(store.db->node_exists(m->get_id()));  // not saved for the caller
    const std::wstring subject = L"Held " + std::to_wstring(i);
    m->set_prop(tag_subject, &subject);
    const unsigned int read = i == 1 ? 1u : 0u;  // changed after the row was made
    m->set_prop(tag_message_flags, &read);
    // Each creation adds one unread message, and the one flagged as read is taken off again by the
    // time it is saved. The count runs 1, then 2 and back to 1, then 2.
    m->save();
  }
  // Counted in memory, the folder's own nodes as they were.
  EXPECT_EQ(f->get_property_bag()->get_value_4(tag_content_count), 3u);
  EXPECT_EQ(f->get_property_bag()->get_value_4(tag_content_unread), 2u);
  EXPECT_EQ(hierarchy_cell(f, tag_content_unread), 2u);
  EXPECT_EQ(store.db->lookup_node_info(contents_nid).bidData, contents_data);
  EXPECT_EQ(store.db->lookup_node_info(f->get_id()).bidData, folder_data);

  file.commit();
  EXPECT_TRUE(f->saves_held());  // until the writer lets it go
  const committed_folder seen = read_committed(store.path, store.top->get_id(), f->get_id());
  EXPECT_EQ(seen.count, 3u);
  EXPECT_EQ(seen.unread, 2u);
  EXPECT_EQ(seen.parent_count, 3u);
  EXPECT_EQ(seen.parent_unread, 2u);
  EXPECT_EQ(seen.subjects, (std::vector<std::wstring>{L"Held 0", L"Held 1", L"Held 2"}));
  EXPECT_EQ(seen.row_flags, (std::vector<unsigned int>{0, 1, 0}));

  // A change after a commit waits for the next one.
  const unsigned int read = 1;
  const boost::shared_ptr<pstlib::message> last = f->create_message(L"IPM.Note");
  last->set_prop(tag_message_flags, &read);
  last->save();
  file.commit();
  EXPECT_EQ(read_committed(store.path, store.top->get_id(), f->get_id()).row_flags,
            (std::vector<unsigned int>{0, 1, 0, 1}));

  // Let go, the folder saves at once again.
  file.release_folder_saves(f);
  EXPECT_FALSE(f->saves_held());
  const boost::shared_ptr<pstlib::message> eager = f->create_message(L"IPM.Note");
  EXPECT_TRUE(store.db->node_exists(eager->get_id()));
  // This commits the database directly and not through the store object, so the folder's changes
  // can only be there if create_message saved them itself. Four messages and this one make 5.
  store.db->commit(true);
  EXPECT_EQ(read_committed(store.path, store.top->get_id(), f->get_id()).count, 5u);
}

// A held folder destroyed before the commit is passed over; holding one twice
// is holding it, and one release ends it.
TEST_P(Folder, StoreCommitSavesTheHeldFoldersStillAlive) {
  pstlib::pst file(store.db);
  boost::shared_ptr<pstlib::folder> gone = create_subfolder(store.top, L"Gone");
  file.hold_folder_saves(gone);
  const boost::shared_ptr<pstlib::folder> kept = wastebasket(store);
  file.hold_folder_saves(kept);
  file.hold_folder_saves(kept);
  // While the folder is held, create_message leaves the message's node to the caller, hence the
  // explicit save. After the release below, none is needed.
  kept->create_message(L"IPM.Note")->save();
  gone.reset();
  file.commit();
  EXPECT_EQ(read_committed(store.path, store.top->get_id(), kept->get_id()).count, 1u);
  file.release_folder_saves(kept);
  EXPECT_FALSE(kept->saves_held());
  kept->create_message(L"IPM.Note");  // saved at once
  store.db->commit(true);
  EXPECT_EQ(read_committed(store.path, store.top->get_id(), kept->get_id()).count, 2u);
}

INSTANTIATE_TEST_SUITE_P(BothVariants, Folder, ::testing::Values(variant::ansi, variant::unicode),
                         [](const ::testing::TestParamInfo<variant>& info) {
                           // GoogleTest puts this text after the slash in the test name, where
                           // SetUp cuts it off. It must be unique and made of letters, digits or
                           // underscores.
                           return std::string(info.param == variant::unicode ? "unicode" : "ansi");
                         });

// The search keys must not repeat from run to run, as an unseeded rand() would.
TEST(SearchKey, IsRandomAndNotTheUnseededRandSequence) {
  // Seed 1 gives the sequence that rand() yields in a program that never calls srand(), so the
  // bytes built below are those an unseeded generator would produce.
  std::srand(1);
  std::vector<unsigned char> unseeded;
  for (int i = 0; i < 8; ++i) {
    const int r = std::rand();
    // Each of the eight numbers gives its two low bytes, the lowest first, for 16 bytes in all:
    // 0x1234 adds 0x34 and then 0x12.
    unseeded.push_back(static_cast<unsigned char>(r));
    unseeded.push_back(static_cast<unsigned char>(r >> 8));
  }
  std::set<std::vector<unsigned char>> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::vector<unsigned char> key = pstlib::make_search_key();
    ASSERT_EQ(key.size(), 16u);
    EXPECT_NE(key, unseeded);
    seen.insert(key);
  }
  // The set drops duplicates, so a size of 1000 means that no key came up twice. With 16 random
  // bytes, a chance repeat among so few keys is too unlikely to matter.
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
