/*
 * Runs PSTAssetFolder against PST files made on disk: creating and matching sub-folders, loading
 * them back, importing items, committing, and reading messages as items. A typical test opens a
 * store on a path of its own, reaches a folder from the store's root, works on it and closes the
 * store. It then reads the file again, so that what was committed is judged apart from what the
 * objects hold in memory. Imported data can wait in the database until a commit, which comes from
 * ImportFrom, from Close or from a large backlog.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/model/FolderType.h"
#include "engine/output/PSTAssetFolder.h"
#include "engine/output/PSTAssetStore.h"
#include "engine/output/PSTFolderClass.h"
#include "pst/messaging/message.h"
#include "pst/messaging/pst.h"
#include "pst/ndb/btree_page.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/node.h"
#include "pst/util/charset_conversions.h"
#include "tests/engine/output/OutputFixtures.h"
#include "tests/support/test_paths.h"

namespace {

using namespace TobrinxMIMEEngineCommon;
using namespace output_test;
namespace fs = boost::filesystem;

// In a MAPI property tag the upper 16 bits are the property's id and the lower 16 its type:
// 0x3001001F is property 0x3001 as a Unicode string (0x001F). A tail of 0003 is a 32-bit integer,
// read below with get_value_4, and 000B a Boolean, read with get_value_1.
const unsigned int kTagDisplayName = 0x3001001F;
const unsigned int kTagContainerClass = 0x3613001F;
const unsigned int kTagContentCount = 0x36020003;
const unsigned int kTagContentUnread = 0x36030003;
const unsigned int kTagSubfolders = 0x360A000B;
const unsigned int kTagMessageClass = 0x001A001F;
const unsigned int kTagSubject = 0x0037001F;
const unsigned int kTagSenderName = 0x0C1A001F;
const unsigned int kTagSenderEmail = 0x0C1F001F;

// The label becomes a directory, so cases with different labels never write to the same out.pst.
std::string StorePath(const std::string& test) {
  return (fs::path(test_support::OutputDir("engine/output/" + test)) / "out.pst").string();
}

// Makes the file from the template when there is none at the path and opens the existing one
// otherwise, so a test can call it twice on one path to read its own work back. A sizeLimit of 0
// means no limit. Failure is thrown because gtest's ASSERT macros do not compile in a function
// that returns a value.
boost::shared_ptr<PSTAssetStore> OpenStore(const std::string& path, long sizeLimit = 0) {
  const auto store =
      boost::make_shared<PSTAssetStore>(path, L"out.pst", sizeLimit, UnicodeTemplate());
  if (store->Load({}, {}, {}, true, false) != 0) throw std::runtime_error("load failed");
  return store;
}

boost::shared_ptr<PSTAssetFolder> Top(const boost::shared_ptr<PSTAssetStore>& store) {
  return boost::dynamic_pointer_cast<PSTAssetFolder>(store->GetRootFolderMutable());
}

// The result is empty when GetOrCreateSubFolder refuses, as it does for a name held by a folder of
// another type. Tests that use the result at once therefore ask for names that are still free.
boost::shared_ptr<PSTAssetFolder> Sub(const boost::shared_ptr<IAssetFolderMutable>& parent,
                                      const std::wstring& name, int type) {
  return boost::dynamic_pointer_cast<PSTAssetFolder>(parent->GetOrCreateSubFolder(name, type));
}

// A new Inbox below the top folder, filled by ImportFrom with "Item 1" ... "Item <n>".
void ImportIntoInbox(const boost::shared_ptr<PSTAssetStore>& store, int n) {
  const auto inbox = Sub(store->GetRootFolderMutable(), L"Inbox", 4);
  const auto items = boost::make_shared<SourceFolder>(L"Inbox", 4, boost::make_shared<SourceStore>(L"src"));
  items->AddItems(L"Item", n);
  // The returned ImportState is dropped; callers judge the import by reading the file again after
  // Close.
  inbox->ImportFrom(items, {}, {}, {}, ImportState());
}

std::wstring Text(const pstlib::const_property_object& bag, unsigned int tag) {
  return bag.read_prop<std::wstring>(tag);
}

// The two directions are not inverses. IPF.Journal reads as type 3, but type 3 is written as
// IPF.Note, so such a folder would read back as type 4. Reading compares the whole string with its
// case: "ipf.note" and "IPF.Note.Extra" both fall through to 7.
TEST(PSTFolderClass, ContainerClassesAndTypes) {
  const struct {
    const wchar_t* containerClass;
    int type;
  } read[] = {{L"IPF.Note", 4},       {L"IPF.Appointment", 1},
              {L"IPF.Contact", 2},    {L"IPF.Journal", 3},
              {L"IPF.StickyNote", 5}, {L"IPF.Task", 6},
              {L"ipf.note", 7},       {L"IPF.Note.Extra", 7},
              {L"IPF.Imap", 7},       {L"", 7}};
  for (const auto& c : read)
    EXPECT_EQ(c.type, FolderTypeOfContainerClass(c.containerClass)) << c.type;

  // An empty message class marks a type that takes no items: type 7 has one, and importing into a
  // folder of that type answers 1 without making a message.
  const struct {
    int type;
    const wchar_t* containerClass;
    const wchar_t* messageClass;
  } made[] = {{1, L"IPF.Appointment", L"IPM.Appointment"},
              {2, L"IPF.Contact", L"IPM.Contact"},
              {3, L"IPF.Note", L""},
              {4, L"IPF.Note", L"IPM.Note"},
              {6, L"IPF.Note", L""},
              {7, L"IPF.Note", L""}};
  for (const auto& c : made) {
    EXPECT_EQ(c.containerClass, ContainerClassForFolderType(c.type)) << c.type;
    EXPECT_EQ(c.messageClass, MessageClassForFolderType(c.type)) << c.type;
  }
}

// A sub-folder made under an existing name, then asked for again from a
// store opened afresh (so that it comes from the file, not from memory).
TEST(PSTAssetFolder, GetOrCreateSubFolderMatchesExistingFoldersByNameAndType) {
  // Names match without regard to case. A specific type must also agree: asking for Inbox as 4
  // where INBOX is a calendar (1) gives an empty result, not a second folder. The types 7 and 8
  // accept a folder of another type, so "account" asked as 7 returns the calendar Account with its
  // own type 1. A new folder asked as 7 comes back as 4, because it is written as IPF.Note.
  const struct Case {
    const char* label;
    const wchar_t* existing;  // nullptr: none
    int existingType;
    const wchar_t* asked;
    int askedType;
    bool found;      // the existing folder comes back
    int resultType;  // 0: empty result
  } cases[] = {
      {"inbox_note", L"INBOX", 4, L"Inbox", 4, true, 4},
      {"inbox_calendar", L"INBOX", 1, L"Inbox", 4, false, 0},
      {"account_calendar", L"Account", 1, L"account", 7, true, 1},
      {"account_contacts_any", L"Account", 2, L"Account", 8, true, 2},
      {"contacts_contacts", L"Contacts", 2, L"Contacts", 2, true, 2},
      {"account_new", nullptr, 0, L"Account", 7, false, 4},
      {"calendar_new", nullptr, 0, L"Calendar", 1, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = StorePath(std::string("match_") + c.label);
    if (c.existing) {
      const auto store = OpenStore(path);
      ASSERT_TRUE(Top(store)->GetOrCreateSubFolder(c.existing, c.existingType));
      store->Close({}, {});
    }
    // For the two cases without an existing folder this call creates the file; for the others it
    // reopens the one just closed.
    const auto store = OpenStore(path);
    const boost::shared_ptr<IAssetFolderMutable> got =
        Top(store)->GetOrCreateSubFolder(c.asked, c.askedType);
    if (c.resultType == 0) {
      EXPECT_FALSE(got);
      continue;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(c.resultType, got->GetType());
    // A match keeps the spelling already in the file: asking for "Inbox" returns a folder named
    // "INBOX".
    EXPECT_EQ(c.found ? c.existing : c.asked, got->GetName());
    EXPECT_EQ(got,
              Top(store)->GetOrCreateSubFolder(c.asked, c.askedType));  // asked twice: one folder
    store->Close({}, {});
    // The tree is keyed by name, so a duplicate made under another spelling would leave this count
    // at 1 and show only in the size below, as 3 instead of 2.
    EXPECT_EQ(1u, ReadPstTree(path).folders.count(got->GetName()));
    EXPECT_EQ(2u, ReadPstTree(path).folders.size());  // with the template's Deleted Items
  }
}

// The placeholder has to stand in for an empty name when looking up as well as when creating;
// otherwise the second request would miss the first folder and add another.
TEST(PSTAssetFolder, EmptyNamesShareOneNoNameFolder) {
  const std::string path = StorePath("no_name");
  const auto store = OpenStore(path);
  const boost::shared_ptr<IAssetFolderMutable> account = Top(store)->GetOrCreateSubFolder(L"A", 7);
  const boost::shared_ptr<IAssetFolderMutable> first = account->GetOrCreateSubFolder(L"", 4);
  const boost::shared_ptr<IAssetFolderMutable> second = account->GetOrCreateSubFolder(L"", 4);
  ASSERT_TRUE(first);
  EXPECT_EQ(L"-- NO NAME --", first->GetName());
  EXPECT_EQ(first, second);
  EXPECT_EQ(1, account->GetSubFolderCount());
  EXPECT_EQ(L"out.pst\\Top of Personal Folders\\A\\-- NO NAME --", first->GetFullName());
  store->Close({}, {});
  const PstTree tree = ReadPstTree(path);
  EXPECT_EQ(1u, tree.folders.count(L"A > -- NO NAME --"));
  // Deleted Items, A, and the placeholder folder below A.
  EXPECT_EQ(3u, tree.folders.size());
}

// The nodes and rows of a created folder, read back from the committed file.
TEST(PSTAssetFolder, CreatedFolderNodesAndRows) {
  const std::string path = StorePath("created_layout");
  // Only the node ids outlive the block. The store and its folders are gone before the file is
  // opened again, so the checks below cannot be answered from their memory.
  unsigned int parentNid = 0, childNid = 0, topNid = 0;
  {
    const auto store = OpenStore(path);
    const auto parent = Sub(store->GetRootFolderMutable(), L"Parent", 7);
    const auto child = Sub(parent, L"Child \u00e9\U0001F600", 4);
    ASSERT_TRUE(parent && child);
    topNid = Top(store)->GetPSTFolder()->get_id();
    parentNid = parent->GetPSTFolder()->get_id();
    childNid = child->GetPSTFolder()->get_id();
    EXPECT_EQ(FolderType::Mail, parent->GetType());  // type 7 asked, created as IPF.Note
    EXPECT_EQ(0, child->GetCount());
    store->Close({}, {});
  }
  const pstlib::shared_db_ptr db = pstlib::open_database(path);
  EXPECT_EQ(pstlib::nid_type_normal_folder, pstlib::get_nid_type(childNid));
  // A node id is an index with a type in its low bits. A folder and its three tables share the
  // index and differ only in type, so each table's id can be built from the folder's own.
  const unsigned int index = pstlib::get_nid_index(childNid);
  for (unsigned int type : {pstlib::nid_type_hierarchy_table, pstlib::nid_type_contents_table,
                            pstlib::nid_type_associated_contents_table})
    EXPECT_TRUE(db->node_exists(pstlib::make_nid_value(type, index))) << type;
  // The parent is recorded in the child's node entry as well as by the row in the parent's
  // hierarchy table, so both are checked.
  EXPECT_EQ(parentNid, db->lookup_node(childNid)->get_parent_id());

  const auto parent = pstlib::make_folder(db, db->lookup_node(parentNid), {});
  // Adding Child has to update Parent in two places: the sub-folder flag in its own property bag,
  // checked here, and the copy of that flag in its row of the top folder's table, checked further
  // down.
  EXPECT_EQ(1u, parent->get_property_bag()->get_value_1(kTagSubfolders));
  const auto rows = parent->get_hierarchy_table();
  ASSERT_EQ(1u, rows->size());
  // Rows are identified by the node id of the folder they list; lookup_row turns that id into a
  // position for reading cells.
  const unsigned int row = rows->lookup_row(childNid);
  // read_cell returns the stored bytes, so the expected text is converted the same way. The last
  // character lies outside the 16-bit range and takes two UTF-16 units, which a unit-by-unit copy
  // from a 32-bit wchar_t would get wrong.
  EXPECT_EQ(pstlib::wstring_to_bytes(L"Child \u00e9\U0001F600"),
            rows->read_cell(row, kTagDisplayName));
  EXPECT_EQ(pstlib::wstring_to_bytes(L"IPF.Note"), rows->read_cell(row, kTagContainerClass));
  EXPECT_EQ(0u, rows->get_cell_value(row, kTagContentCount));
  EXPECT_EQ(0u, rows->get_cell_value(row, kTagContentUnread));
  EXPECT_EQ(0u, rows->get_cell_value(row, kTagSubfolders));

  const auto top = pstlib::make_folder(db, db->lookup_node(topNid), {});
  const auto topRows = top->get_hierarchy_table();
  EXPECT_EQ(1u, topRows->get_cell_value(topRows->lookup_row(parentNid), kTagSubfolders));

  const auto child = pstlib::make_folder(db, db->lookup_node(childNid), {});
  EXPECT_EQ(0u, child->get_property_bag()->get_value_1(kTagSubfolders));
  EXPECT_EQ(L"Child \u00e9\U0001F600", Text(*child->get_property_bag(), kTagDisplayName));
  EXPECT_EQ("", CheckWithOutsideTools(path));
}

// Sub-folders listed in the file come back as children, in row order, with
// their names, types and counts; loading twice adds nothing.
TEST(PSTAssetFolder, LoadSubFoldersReadsTheFile) {
  const std::string path = StorePath("load_subfolders");
  {
    const auto store = OpenStore(path);
    ImportIntoInbox(store, 3);
    Sub(store->GetRootFolderMutable(), L"Calendar", 1);
    store->Close({}, {});
  }
  const auto store = OpenStore(path);
  const auto top = Top(store);
  top->LoadSubFolders();
  // The second call has to recognise the children already loaded; adding them again would make six
  // instead of three.
  top->LoadSubFolders();
  const auto children = top->GetSubFoldersMutable();
  // Deleted Items comes from the template, so its row precedes those of the folders made above.
  ASSERT_EQ(3u, children.size());
  EXPECT_EQ(L"Deleted Items", children[0]->GetName());
  EXPECT_EQ(L"Inbox", children[1]->GetName());
  EXPECT_EQ(4, children[1]->GetType());
  EXPECT_EQ(3, children[1]->GetCount());
  EXPECT_EQ(3, children[1]->GetItemCount());
  EXPECT_EQ(L"Calendar", children[2]->GetName());
  EXPECT_EQ(1, children[2]->GetType());
  EXPECT_EQ(top, children[2]->GetParent());
  store->Close({}, {});
}

// ImportAsset by destination type and item: what it answers and what it
// leaves in the folder.
TEST(PSTAssetFolder, ImportAssetByFolderTypeAndItem) {
  // The order of the checks shows in the table. The folder's type must give a message class, and
  // the item must exist and have content, before a message is made. A conversion that fails after
  // that still answers 1, but its message stays in the folder.
  const struct Case {
    const char* label;
    int folderType;  // 7: a folder of unknown class
    ItemAction action;
    bool noItem;
    int result;
    const wchar_t* messageClass;  // nullptr: no message is made
  } cases[] = {
      {"mail_converted", 4, ItemAction::Convert, false, 0, L"IPM.Note"},
      {"mail_failed", 4, ItemAction::Fail, false, 1, L"IPM.Note"},
      {"mail_no_content", 4, ItemAction::NoContent, false, 1, nullptr},
      {"mail_no_item", 4, ItemAction::Convert, true, 1, nullptr},
      {"generic", 7, ItemAction::Convert, false, 1, nullptr},
      {"calendar", 1, ItemAction::Convert, false, 0, L"IPM.Appointment"},
      {"contacts", 2, ItemAction::Convert, false, 0, L"IPM.Contact"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = StorePath(std::string("import_") + c.label);
    const auto store = OpenStore(path);
    boost::shared_ptr<PSTAssetFolder> dest =
        Sub(store->GetRootFolderMutable(), L"Dest", c.folderType);
    // Asking for type 7 creates an IPF.Note folder, which reads as 4. A folder that really is
    // generic needs a class outside the known list, so the class is overwritten and a new
    // PSTAssetFolder is built over the same PST folder to take its type from it.
    if (c.folderType == FolderType::Generic) {
      dest->GetPSTFolder()->get_property_bag()->write_prop_wstring(kTagContainerClass, L"IPF.Imap");
      dest = boost::make_shared<PSTAssetFolder>(dest->GetPSTFolder(), store, Top(store));
    }
    ASSERT_EQ(c.folderType, dest->GetType());
    const auto item = boost::make_shared<ScriptedItem>(L"Subject", c.action);
    EXPECT_EQ(c.result,
              dest->ImportAsset(c.noItem ? boost::shared_ptr<IAsset>() : item, {}, {}, {}));
    // The item is asked to write itself only when a message was made for it. That is 1 for
    // "mail_failed", although its result is 1 as well, and 0 for "generic", where the folder's
    // type rules it out first.
    EXPECT_EQ(c.messageClass && c.action != ItemAction::NoContent ? 1 : 0, item->writes);

    // These checks look at the open folder before ImportFrom runs: the contents table and the
    // counters in the property bag must already agree after a single ImportAsset.
    const auto contents = dest->GetPSTFolder()->get_contents_table();
    const pstlib::property_bag& bag = *dest->GetPSTFolder()->get_property_bag();
    if (!c.messageClass) {
      EXPECT_EQ(0u, contents->size());
      EXPECT_EQ(0u, bag.get_value_4(kTagContentCount));
      continue;
    }
    ASSERT_EQ(1u, contents->size());
    EXPECT_EQ(1u, bag.get_value_4(kTagContentCount));
    EXPECT_EQ(1u, bag.get_value_4(kTagContentUnread));
    const auto message = *dest->GetPSTFolder()->message_begin();
    EXPECT_EQ(c.messageClass, Text(*message->get_property_bag(), kTagMessageClass));
    EXPECT_EQ(L"Subject",
              Text(*message->get_property_bag(), kTagSubject));  // kept even when failed
    // The source is empty, so nothing is added; the call is made for the step that follows the
    // import loop, and the count must still be 1 after it.
    dest->ImportFrom(boost::make_shared<SourceFolder>(L"Dest", c.folderType,
                                                      boost::make_shared<SourceStore>(L"s")),
                     {}, {}, {}, ImportState());  // saves and commits
    EXPECT_EQ(1, dest->GetCount());
    store->Close({}, {});
  }
}

// The size limit is the file on disk: 0 never fills; a limit at or below the
// file's size answers 3 after a converted item, a failed item still 1.
TEST(PSTAssetFolder, ImportAssetReportsAFullFile) {
  // The comparison includes equality: with the limit at the template's exact size the answer is 3.
  // Failure takes precedence over fullness, so a failed item in a full file answers 1. In both
  // cases the caller learns the state only after the item was tried.
  const struct Case {
    const char* label;
    long limit;  // -1: the template's size
    ItemAction action;
    int result;
  } cases[] = {
      {"no_limit", 0, ItemAction::ConvertCommit, 0},
      {"far_limit", 1L << 30, ItemAction::ConvertCommit, 0},
      {"at_size", -1, ItemAction::Convert, 3},
      {"past_size", 1, ItemAction::Convert, 3},
      {"failed_when_full", 1, ItemAction::Fail, 1},
  };
  const long templateSize = static_cast<long>(fs::file_size(UnicodeTemplate()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto store = OpenStore(StorePath(std::string("full_") + c.label),
                                 c.limit == -1 ? templateSize : c.limit);
    const auto inbox = Sub(store->GetRootFolderMutable(), L"Inbox", 4);
    const auto item = boost::make_shared<ScriptedItem>(L"S", c.action);
    EXPECT_EQ(c.result, inbox->ImportAsset(item, {}, {}, {}));
    store->Close({}, {});
  }
  // One byte above the template's size is not yet full. The converted item only waits for a
  // commit, so the file on disk still has the template's size when it is compared with the limit.
  const auto store = OpenStore(StorePath("full_at_size_less_one"), templateSize + 1);
  EXPECT_EQ(0, Sub(store->GetRootFolderMutable(), L"Inbox", 4)
                   ->ImportAsset(boost::make_shared<ScriptedItem>(L"S", ItemAction::Convert), {},
                                 {}, {}));
  store->Close({}, {});
}

// ImportFrom runs the loop, then puts the folder on disk: a second reader
// sees every message while the store is still open.
TEST(PSTAssetFolder, ImportFromCommitsTheFolder) {
  const std::string path = StorePath("import_from");
  const auto store = OpenStore(path);
  const auto inbox = Sub(store->GetRootFolderMutable(), L"Inbox", 4);
  const auto source = boost::make_shared<SourceStore>(L"src");
  const auto items = boost::make_shared<SourceFolder>(L"Inbox", 4, source);
  // Item numbers start at 1. Items 1 and 4 convert, giving 2 processed; items 2 and 3 give 2
  // skipped. Item 2 had its message made before it failed and item 3 never got one, which leaves
  // three messages: 1, 2 and 4.
  items->AddItems(L"Item", 4, {{2, ItemAction::Fail}, {3, ItemAction::NoContent}});
  const auto presenter = boost::make_shared<RecordingPresenter>();

  const ImportState state = inbox->ImportFrom(items, presenter, {}, {}, ImportState());
  EXPECT_EQ(2, state.processed);
  EXPECT_EQ(2, state.skipped);
  EXPECT_EQ(3, inbox->GetCount());  // the failed item's message stays
  // The commit's message is the last one, so the write follows the whole loop.
  EXPECT_EQ(L"Writing data to disk.", presenter->messages.back());

  const PstTree tree = ReadPstTree(path);
  const PstTree::Folder& written = tree.folders.at(L"Inbox");
  EXPECT_EQ(3u, written.contentCount);
  EXPECT_EQ(3u, written.unreadCount);
  EXPECT_EQ((std::vector<std::wstring>{L"Item 1", L"Item 2", L"Item 4"}), written.subjects);
  EXPECT_EQ(L"out.pst", tree.storeName);
  EXPECT_EQ("", CheckWithOutsideTools(path));
  store->Close({}, {});
}

// Once more than 10000 data blocks wait, an item's import commits them.
TEST(PSTAssetFolder, ImportAssetCommitsWhenManyBlocksWait) {
  const std::string path = StorePath("pending_commit");
  const auto store = OpenStore(path);
  const auto inbox = Sub(store->GetRootFolderMutable(), L"Inbox", 4);
  const pstlib::shared_db_ptr& db = store->GetPST()->get_db();
  const auto presenter = boost::make_shared<RecordingPresenter>();
  const auto size0 = fs::file_size(path);
  int imported = 0;
  // The presenter hears from ImportAsset only when it commits, so its first message ends the loop.
  // The cap of 20000 keeps the test finite if no commit ever comes.
  while (presenter->messages.empty() && imported < 20000) {
    ASSERT_EQ(0, inbox->ImportAsset(boost::make_shared<ScriptedItem>(L"S", ItemAction::Convert),
                                    presenter, {}, {}));
    ++imported;
  }
  EXPECT_GT(imported, 100);  // not after every item
  EXPECT_EQ(std::vector<std::wstring>{L"Writing data to disk."}, presenter->messages);
  // The loop stopped on the item that caused the commit, so nothing may have been queued since.
  EXPECT_FALSE(db->needs_commit());
  EXPECT_GT(fs::file_size(path), size0);
  store->Close({}, {});
  // The item that set off the commit is counted too, so the total matches only if its own message
  // reached the file.
  EXPECT_EQ(static_cast<unsigned int>(imported),
            ReadPstTree(path).folders.at(L"Inbox").contentCount);
}

// A conversion that throws passes out of ImportAsset; its message, already in
// the contents table, is saved, so the next commit lists only saved messages.
TEST(PSTAssetFolder, AMessageWhoseConversionThrowsIsStillSaved) {
  const std::string path = StorePath("throwing_item");
  const auto store = OpenStore(path);
  const auto inbox = Sub(store->GetRootFolderMutable(), L"Inbox", 4);
  // With an ordinary item first, the check at the end also covers a message that was there before
  // the throw.
  EXPECT_EQ(0, inbox->ImportAsset(boost::make_shared<ScriptedItem>(L"First", ItemAction::Convert), {}, {}, {}));
  EXPECT_THROW(inbox->ImportAsset(boost::make_shared<ScriptedItem>(L"Second", ItemAction::Throw), {}, {}, {}),
               std::runtime_error);
  store->Close({}, {});  // the commit a failed run still makes
  EXPECT_EQ((std::vector<std::wstring>{L"First", L"Second"}), ReadPstTree(path).folders.at(L"Inbox").subjects);
  EXPECT_EQ("", CheckWithOutsideTools(path));
}

// Block ids handed out by the file's database, and blocks its BBT lists.
struct BlockIds {
  // This includes ids whose blocks were since replaced and dropped, which is why it can grow
  // faster than live.
  unsigned long long used = 0;
  unsigned long long live = 0;
};

// Only a database with 64-bit ids passes the cast, so an ANSI file ends in the exception. Both the
// template and the output are counted this way.
BlockIds CountBlockIds(const std::string& path) {
  const pstlib::shared_db_ptr db = pstlib::open_database(path);
  BlockIds ids;
  const auto unicode = boost::dynamic_pointer_cast<pstlib::database_impl<unsigned long long>>(db);
  if (!unicode) throw std::runtime_error("not a Unicode PST");
  // The header holds the next id to hand out, so a value of 1024 means about 256 ids are behind
  // it.
  ids.used = unicode->header().bid_next_b() / 4;  // block ids step by 4
  const boost::shared_ptr<pstlib::bbt_page> root = db->get_bbt_root();
  // The block tree is walked leaf entry by leaf entry: one iterator starts at the first entry, the
  // other stands past the last, and the leaf's next() moves on across page borders.
  pstlib::btree_node_iter<unsigned long long, pstlib::BBTLEAFENTRY_INFO> it, end;
  it.init(*root, false);
  end.init(*root, true);
  for (; it != end; it.leaf->next(it)) ++ids.live;
  return ids;
}

// A folder's import saves its tables once per commit, not once per message:
// nearly every block id it takes names a block the file keeps.
TEST(PSTAssetFolder, ImportTakesOneBlockIdPerBlockKept) {
  const std::string path = StorePath("block_ids");
  // The store starts as a copy of this template, so subtracting its numbers leaves what the import
  // alone took and kept.
  const BlockIds before = CountBlockIds(UnicodeTemplate());
  {
    const auto store = OpenStore(path);
    ImportIntoInbox(store, 400);
    store->Close({}, {});
  }
  const BlockIds after = CountBlockIds(path);
  // If 440 new ids were taken and 400 more blocks are listed, the ratio is 1.1 and passes; 480 ids
  // would give 1.2 and fail. Blocks rewritten between commits use up ids without adding to the
  // list, which drives the ratio up.
  const double idsPerBlock =
      static_cast<double>(after.used - before.used) / static_cast<double>(after.live - before.live);
  EXPECT_GE(after.live - before.live, 400u);
  EXPECT_LT(idsPerBlock, 1.2);  // a save per message took more than 5
  EXPECT_EQ(400u, ReadPstTree(path).folders.at(L"Inbox").contentCount);
}

TEST(PSTAssetFolder, ReadsMessagesAsItems) {
  const std::string path = StorePath("read_items");
  const auto store = OpenStore(path);
  const auto inbox = Sub(store->GetRootFolderMutable(), L"Inbox", 4);
  EXPECT_FALSE(inbox->GetNextAsset());
  // The messages are made through the PST library, not by ImportAsset, so they carry just the
  // properties set here. The second has neither subject nor address.
  const auto first = inbox->GetPSTFolder()->create_message(L"IPM.Note");
  const std::wstring subject = L"Re: a:b", name = L"Ann", address = L"ann@example.com";
  first->set_prop(kTagSubject, &subject);
  first->set_prop(kTagSenderName, &name);
  first->set_prop(kTagSenderEmail, &address);
  first->save();
  const auto second = inbox->GetPSTFolder()->create_message(L"IPM.Note");
  second->set_prop(kTagSenderName, &name);
  second->save();

  // The call on the empty folder already ended the walk, so it has to be started again to see the
  // new messages.
  inbox->Rewind();
  std::vector<std::wstring> descriptions, fileNames;
  for (auto next = inbox->GetNextAsset(); next; next = inbox->GetNextAsset()) {
    EXPECT_EQ(1, next->GetWeight());
    const auto item = boost::dynamic_pointer_cast<IEmailAsset>(next->GetAsset());
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->HasContent());
    EXPECT_FALSE(item->IsRead());
    descriptions.push_back(item->GetDescription());
    fileNames.push_back(item->GetFileName());
  }
  // The address is added in angle brackets only when there is one. A missing date or subject
  // leaves its label with nothing after it, so the text keeps three lines.
  EXPECT_EQ(
      (std::vector<std::wstring>{L"From : Ann <ann@example.com>\r\nDate : \r\nSubject : Re: a:b",
                                 L"From : Ann\r\nDate : \r\nSubject : "}),
      descriptions);
  // The file name comes from the subject with each colon replaced by an underscore: "Re: a:b"
  // becomes "Re_ a_b". Without a subject it is empty.
  EXPECT_EQ((std::vector<std::wstring>{L"Re_ a_b", L""}), fileNames);
  inbox->Rewind();
  EXPECT_TRUE(inbox->GetNextAsset());
  store->Close({}, {});
}

TEST(PSTAssetFolder, ReservedOperationsAreNotImplemented) {
  const auto store = OpenStore(StorePath("reserved"));
  const auto top = Top(store);
  // EXPECT_THROW checks only the type of an exception, so the text is compared in a handler;
  // ADD_FAILURE covers the path on which nothing is thrown.
  try {
    top->ReservedOperation();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("Not implemented.", e.what());
  }
  EXPECT_THROW(top->IsSupportedFile("a.pst"), std::runtime_error);
  store->Close({}, {});
}

}  // namespace
