/*
 * Follows a PSTAssetStore from Load to Close. Load copies the template and names the new store, or
 * opens the file already at the path; after that the root folder and the default folders below it
 * can be had, and Close commits the data and lets them go. Load answers 0 for success, 1 when
 * cancelled and 2 for a missing file it may not create, while errors of the file system and of the
 * PST library leave it as exceptions. The results are mostly checked by reading the closed file
 * again.
 */
#include <fstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/model/FolderType.h"
#include "engine/model/ICancelable.h"
#include "engine/model/StoreType.h"
#include "engine/output/PSTAssetFolder.h"
#include "engine/output/PSTAssetStore.h"
#include "pst/messaging/folder.h"
#include "pst/messaging/pst.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/node.h"
#include "tests/engine/output/OutputFixtures.h"
#include "tests/support/test_paths.h"

namespace {

using namespace TobrinxMIMEEngineCommon;
using namespace output_test;
namespace fs = boost::filesystem;

// Cancelled from the start, so Load meets it at its first check, whenever that comes.
class RaisedCancel final : public ICancelable {
 public:
  bool IsCancelled() const override { return true; }
};

// Only puts the path together. The file is left for Load to create, or to be missing where a test
// needs it so.
std::string Fresh(const std::string& test, const std::string& file = "store.pst") {
  return (fs::path(test_support::OutputDir("engine/output/" + test)) / file).string();
}

// The template is held as a function, so its path is asked for when the case runs and not when the
// table is built.
struct VariantCase {
  const char* label;
  std::string (*templatePath)();
  bool unicode;
};

// A new store from either template: the file is made, named in its message
// store, opened in the template's variant, and its root is the top folder.
TEST(PSTAssetStore, LoadCreatesNamedStoreFromEitherTemplate) {
  const VariantCase cases[] = {{"unicode", UnicodeTemplate, true}, {"ansi", AnsiTemplate, false}};
  for (const VariantCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = Fresh(std::string("load_") + c.label, "Apple Mail Export.pst");
    const auto store =
        boost::make_shared<PSTAssetStore>(path, L"Apple Mail Export.pst", 0, c.templatePath());
    const auto presenter = boost::make_shared<RecordingPresenter>();
    ASSERT_EQ(0, store->Load(presenter, {}, {}, true, false));
    EXPECT_TRUE(store->IsLoaded());
    EXPECT_EQ(StoreType::OutlookDataFile, store->GetType());
    EXPECT_EQ(c.unicode, store->IsUnicode());
    EXPECT_FALSE(store->GetCharset());
    ASSERT_EQ(1u, presenter->filePaths.size());
    // Only the end of the path is compared, because the directory depends on where the tests run.
    // The name has 21 characters, hence both 21s.
    EXPECT_EQ(0, presenter->filePaths[0].compare(presenter->filePaths[0].size() - 21, 21,
                                                 L"Apple Mail Export.pst"));
    ASSERT_TRUE(store->GetRootFolder());
    EXPECT_EQ(nullptr, store->GetRootFolder()->GetParent());
    // The root has no parent, so its full name is just the store's name, a backslash and its own
    // name.
    EXPECT_EQ(L"Apple Mail Export.pst\\" + store->GetRootFolder()->GetName(),
              store->GetRootFolder()->GetFullName());

    store->Close({}, {});
    EXPECT_FALSE(store->IsLoaded());
    EXPECT_FALSE(store->GetRootFolder());
    EXPECT_EQ(L"Apple Mail Export.pst", ReadPstTree(path).storeName);
    EXPECT_EQ("", CheckWithOutsideTools(path));
  }
}

TEST(PSTAssetStore, LoadWithoutCreateOnMissingFileFails) {
  const std::string path = Fresh("load_missing");
  const auto store = boost::make_shared<PSTAssetStore>(path, L"x.pst", 0, UnicodeTemplate());
  // With the create flag off, a missing file is an answer and not an exception, and nothing is
  // left behind: no open database and no file.
  EXPECT_EQ(2, store->Load({}, {}, {}, false, false));
  EXPECT_FALSE(store->IsLoaded());
  EXPECT_FALSE(store->GetPST());
  EXPECT_FALSE(fs::exists(path));
}

// An existing file is opened as it is: no copy and no new store name.
TEST(PSTAssetStore, LoadOfExistingFileKeepsItsName) {
  const std::string path = Fresh("load_existing");
  {
    const auto first = boost::make_shared<PSTAssetStore>(path, L"First", 0, UnicodeTemplate());
    ASSERT_EQ(0, first->Load({}, {}, {}, true, false));
    first->Close({}, {});
  }
  // The create flag is set again, yet the file is only opened. The name "Second" is not written to
  // it, since naming belongs to the creation of a new file.
  const auto again = boost::make_shared<PSTAssetStore>(path, L"Second", 0, UnicodeTemplate());
  ASSERT_EQ(0, again->Load({}, {}, {}, true, false));
  ASSERT_TRUE(again->GetRootFolder());
  again->Close({}, {});
  EXPECT_EQ(L"First", ReadPstTree(path).storeName);
}

TEST(PSTAssetStore, MissingTemplateThrowsFilesystemError) {
  const std::string path = Fresh("missing_template");
  const auto store = boost::make_shared<PSTAssetStore>(
      path, L"x.pst", 0, Fresh("missing_template", "no such template.bin"));
  try {
    store->Load({}, {}, {}, true, false);
    ADD_FAILURE() << "no exception";
  } catch (const fs::filesystem_error& e) {
    // The text shows that the error came from the copy step and not from a later attempt to open
    // the output. The search string also matches the longer copy_file.
    EXPECT_NE(std::string::npos, std::string(e.what()).find("boost::filesystem::copy"));
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(store->IsLoaded());
}

// A template installed read-only still gives an output file its owner can write.
TEST(PSTAssetStore, CopyOfReadOnlyTemplateIsWritable) {
  const fs::path dir(test_support::OutputDir("engine/output/read_only_template"));
  const std::string readOnly = (dir / "Template.bin").string();
  // By default copy_file refuses to overwrite, so this needs a directory without a Template.bin in
  // it.
  fs::copy_file(UnicodeTemplate(), readOnly);
  fs::permissions(readOnly, fs::owner_read | fs::group_read | fs::others_read);
  const std::string path = (dir / "out.pst").string();
  const auto store = boost::make_shared<PSTAssetStore>(path, L"out.pst", 0, readOnly);
  ASSERT_EQ(0, store->Load({}, {}, {}, true, false));
  // On POSIX systems copy_file carries the source's mode over, so the output would start as
  // read-only as the template. Load has to add the owner's write bit and no other: 0444 should
  // become 0644.
  EXPECT_NE(0, fs::status(path).permissions() & fs::owner_write);
  EXPECT_EQ(0, fs::status(path).permissions() & (fs::group_write | fs::others_write));
  store->Close({}, {});
  fs::permissions(readOnly, fs::add_perms | fs::owner_write);  // leave test-output removable
}

// A template whose root hierarchy lists a search folder first, and then the
// normal folders again or nothing: only normal folders count, so the root is
// the top folder, or there is none and no folder can be had.
TEST(PSTAssetStore, RootIsTheFirstNormalFolder) {
  const struct Case {
    const char* label;
    bool keepNormalRows;
  } cases[] = {{"search_row_first", true}, {"search_row_only", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path dir(test_support::OutputDir(std::string("engine/output/") + c.label));
    const std::string changedTemplate = (dir / "template.bin").string();
    fs::copy_file(UnicodeTemplate(), changedTemplate);
    {
      const pstlib::shared_db_ptr db = pstlib::open_database(changedTemplate);
      // The node id 0x122 is index 9 with type 2, a normal folder: the root above the top folder,
      // whose hierarchy table is changed here.
      const auto root = pstlib::make_folder(db, db->lookup_node(0x122), {});
      const auto rows = root->get_hierarchy_table();
      std::vector<unsigned int> ids;
      // Deleting row 0 moves the others up, so the loop keeps taking the first row until none is
      // left. The ids are kept in their old order for putting back.
      while (rows->size() > 0) {
        ids.push_back(rows->get_row_id(0));
        rows->delete_row(0);
      }
      ASSERT_FALSE(ids.empty());
      // The invented id takes the index just below the first folder's and the search folder type.
      // It has to go in before the normal rows return, so that a store which simply took the first
      // row would pick it.
      rows->add_row(pstlib::make_nid_value(pstlib::nid_type_search_folder,
                                           pstlib::get_nid_index(ids[0]) - 1));
      if (c.keepNormalRows)
        for (unsigned int id : ids) rows->add_row(id);
      // The table goes into the database with save and onto the disk with commit; both must happen
      // before Load copies this file as its template.
      rows->save();
      db->commit(true);
    }
    const std::string path = (dir / "out.pst").string();
    const auto store = boost::make_shared<PSTAssetStore>(path, L"out.pst", 0, changedTemplate);
    // A missing root is not a failure of Load: it answers 0 in both cases, and callers have to
    // test the root folder themselves.
    ASSERT_EQ(0, store->Load({}, {}, {}, true, false));
    if (c.keepNormalRows) {
      ASSERT_TRUE(store->GetRootFolder());
      EXPECT_EQ(L"Top of Personal Folders", store->GetRootFolder()->GetName());
    } else {
      EXPECT_FALSE(store->GetRootFolder());
      // Even with creation allowed there is no folder to create it in, so the result is empty.
      EXPECT_FALSE(store->GetDefaultFolderMutable(FolderType::Mail, true));
      const auto source = boost::make_shared<SourceStore>(L"src");
      EXPECT_FALSE(store->MirrorFolderPath(boost::make_shared<SourceFolder>(L"Inbox", 4, source)));
    }
    store->Close({}, {});
    fs::remove(path);  // its root lists a search folder that is not there: keep it from the checker
  }
}

TEST(PSTAssetStore, NotAPstPassesTheLibraryErrorOut) {
  const std::string path = Fresh("not_a_pst");
  { std::ofstream(path) << std::string(1024, 'x'); }
  // The file already exists, so Load opens it as it is and the template plays no part.
  const auto store = boost::make_shared<PSTAssetStore>(path, L"x", 0, UnicodeTemplate());
  EXPECT_THROW(store->Load({}, {}, {}, true, false), pstlib::database_corrupt);
  fs::remove(path);  // not a PST: keep it from the checker's sweep of test-output
}

TEST(PSTAssetStore, CancelledLoadClosesTheStore) {
  const std::string path = Fresh("cancelled");
  const auto store = boost::make_shared<PSTAssetStore>(path, L"Named", 0, UnicodeTemplate());
  const auto presenter = boost::make_shared<RecordingPresenter>();
  // The cancel is noticed only after the file has been made and named. Load then closes the store
  // itself, which commits, so the file remains and is a readable PST although Load answers 1.
  EXPECT_EQ(1, store->Load(presenter, boost::make_shared<RaisedCancel>(), {}, true, false));
  EXPECT_FALSE(store->IsLoaded());
  EXPECT_FALSE(store->GetRootFolder());
  EXPECT_EQ(std::vector<std::wstring>{L"Writing data to disk."}, presenter->messages);
  EXPECT_EQ(L"Named", ReadPstTree(path).storeName);  // Close committed the name
}

TEST(PSTAssetStore, DefaultFoldersByType) {
  const std::string path = Fresh("default_folders");
  const auto store = boost::make_shared<PSTAssetStore>(path, L"d.pst", 0, UnicodeTemplate());
  ASSERT_EQ(0, store->Load({}, {}, {}, true, false));
  // The template's own folders must be loaded before they are counted; the count is the base for
  // the sum checked further down.
  store->GetRootFolder()->LoadSubFolders();
  const long templateFolders = store->GetRootFolder()->GetSubFolderCount();

  struct Case {
    int type;
    const wchar_t* name;  // nullptr: no default folder
    int typeReadBack;
  };
  // Generic shares the Inbox with Mail and so reads back as Mail. Journal and Tasks have no
  // default folder, and asking for one gives an empty result even when creation is allowed.
  const Case cases[] = {{FolderType::Calendar, L"Calendar", FolderType::Calendar},
                        {FolderType::Contacts, L"Contacts", FolderType::Contacts},
                        {FolderType::Mail, L"Inbox", FolderType::Mail},
                        {FolderType::Generic, L"Inbox", FolderType::Mail},
                        {FolderType::Journal, nullptr, 0},
                        {FolderType::Tasks, nullptr, 0}};
  for (const Case& c : cases)  // the read-only form never creates one
    EXPECT_FALSE(store->GetDefaultFolder(c.type)) << c.type;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const boost::shared_ptr<IAssetFolderMutable> made =
        store->GetDefaultFolderMutable(c.type, true);
    if (!c.name) {
      EXPECT_FALSE(made);
      continue;
    }
    ASSERT_TRUE(made);
    EXPECT_EQ(c.name, made->GetName());
    EXPECT_EQ(c.typeReadBack, made->GetType());
    // Once made, the folder is found by the read-only form too, as the same object.
    EXPECT_EQ(made, store->GetDefaultFolder(c.type));
  }
  // Inbox made once for 4 and 7.
  EXPECT_EQ(templateFolders + 3, store->GetRootFolder()->GetSubFolderCount());
  store->Close({}, {});
  EXPECT_FALSE(store->GetDefaultFolderMutable(FolderType::Mail, true));  // no root after Close

  const PstTree tree = ReadPstTree(path);
  EXPECT_EQ(L"IPF.Appointment", tree.folders.at(L"Calendar").containerClass);
  EXPECT_EQ(L"IPF.Contact", tree.folders.at(L"Contacts").containerClass);
  EXPECT_EQ(L"IPF.Note", tree.folders.at(L"Inbox").containerClass);
  EXPECT_EQ("", CheckWithOutsideTools(path));
}

}  // namespace
