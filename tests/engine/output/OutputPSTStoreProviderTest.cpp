/*
 * Tests how requests for destination folders become PST files on disk: when a file is created,
 * reused, numbered or split, and where a source folder lands in it. Each test builds a small
 * source tree, asks a provider for the counterpart of one of its folders, then looks at the
 * returned folder, the current store and the names in the output directory. The provider creates
 * its store at the first request, so GetCurrentStore is of use only after one. Tests that read a
 * file back close its store first, because ReadPstTree opens the file from its path.
 */
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/model/FolderType.h"
#include "engine/output/OutputPSTStoreProvider.h"
#include "engine/output/PSTAssetStore.h"
#include "tests/engine/output/OutputFixtures.h"
#include "tests/support/test_paths.h"

namespace {

using namespace TobrinxMIMEEngineCommon;
using namespace output_test;
namespace fs = boost::filesystem;

const wchar_t kBaseName[] = L"Apple Mail Export";

// A source store: root (Generic) > Account (Generic) > INBOX (Mail), and a
// Contacts folder (Contacts) at the top.
struct Source {
  // The store comes first because every folder takes it at construction. AddSourceFolder fetches
  // it from the parent, so each parent has to exist before its children.
  Source() : store(boost::make_shared<SourceStore>(L"Apple Mail")) {
    root = boost::make_shared<SourceFolder>(L"Mail", FolderType::Generic, store);
    store->SetRoot(root);
    account = AddSourceFolder(root, L"Account", FolderType::Generic);
    inbox = AddSourceFolder(account, L"INBOX", FolderType::Mail);
    contacts = AddSourceFolder(root, L"Address Book", FolderType::Contacts);
  }
  boost::shared_ptr<SourceStore> store;
  boost::shared_ptr<SourceFolder> root, account, inbox, contacts;
};

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified, hence the sort. A space sorts before a dot, so "Apple Mail
  // Export (1).pst" comes ahead of "Apple Mail Export.pst" in the expected lists.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutputPSTStoreProvider, FirstRequestCreatesTheFileAndLaterOnesReuseIt) {
  const std::string dir = test_support::OutputDir("engine/output/provider_first");
  const Source source;
  OutputPSTStoreProvider provider(dir, {}, 0, kBaseName, UnicodeTemplate());
  EXPECT_EQ(dir, provider.GetOutputPath());
  EXPECT_FALSE(provider.GetCurrentStore());

  const boost::shared_ptr<IAssetFolderMutable> inbox = provider.GetDestinationFolder(source.inbox);
  ASSERT_TRUE(inbox);
  const boost::shared_ptr<PSTAssetStore> store = provider.GetCurrentStore();
  EXPECT_EQ((fs::path(dir) / "Apple Mail Export.pst").string(), store->GetPath());
  EXPECT_EQ(L"Apple Mail Export.pst", store->GetName());
  // The source root's name, Mail, is not in the path: the top folder stands in its place. Account
  // was never asked for and is made on the way to INBOX.
  EXPECT_EQ(L"Apple Mail Export.pst\\Top of Personal Folders\\Account\\INBOX",
            inbox->GetFullName());
  EXPECT_EQ(FolderType::Mail, inbox->GetType());

  // Compares pointers: a repeated request must give the very same folder object, not a second one
  // of the same name.
  EXPECT_EQ(inbox, provider.GetDestinationFolder(source.inbox));
  EXPECT_EQ(store->GetRootFolder(),
            provider.GetDestinationFolder(source.root));  // a root maps to the top
  EXPECT_EQ(store, provider.GetCurrentStore());
  EXPECT_EQ(std::vector<std::string>{"Apple Mail Export.pst"}, FilesIn(dir));

  store->Close({}, {});
  const PstTree tree = ReadPstTree(store->GetPath());
  EXPECT_EQ(L"Apple Mail Export.pst", tree.storeName);
  // Account is Generic in the source, yet its container class is the same as that of a mail
  // folder.
  EXPECT_EQ(L"IPF.Note", tree.folders.at(L"Account").containerClass);
  EXPECT_EQ(L"IPF.Note", tree.folders.at(L"Account > INBOX").containerClass);
}

TEST(OutputPSTStoreProvider, ExistingFileIsNeverOpened) {
  const std::string dir = test_support::OutputDir("engine/output/provider_existing");
  const std::string existing = (fs::path(dir) / "Apple Mail Export.pst.keep").string();
  { std::ofstream(existing) << "not a PST"; }
  fs::rename(existing, fs::path(dir) / "Apple Mail Export.pst");
  const Source source;
  OutputPSTStoreProvider provider(dir, {}, 0, kBaseName, UnicodeTemplate());
  ASSERT_TRUE(provider.GetDestinationFolder(source.inbox));
  // The wanted name is taken, so a number goes in before the extension. The old file's content is
  // read back below to show that the template was not copied over it.
  EXPECT_EQ(L"Apple Mail Export (1).pst", provider.GetCurrentStore()->GetName());
  std::ifstream kept((fs::path(dir) / "Apple Mail Export.pst").string());
  EXPECT_EQ("not a PST", std::string(std::istreambuf_iterator<char>(kept), {}));
  fs::remove(fs::path(dir) / "Apple Mail Export.pst");  // keep it from the checker's sweep
}

// The file on disk against the limit: at the limit the next request closes
// it (committed) and starts the next file; one byte below, it is kept.
TEST(OutputPSTStoreProvider, SplitsWhenTheFileOnDiskReachesTheLimit) {
  // A new file is a copy of the template, so this size is what the provider finds on disk at the
  // second request. Limits equal to it and one above it test both sides of the comparison.
  const long templateSize = static_cast<long>(fs::file_size(UnicodeTemplate()));
  const struct Case {
    const char* label;
    long limit;
    std::vector<std::string> files;
  } cases[] = {
      {"at_limit", templateSize, {"Apple Mail Export (1).pst", "Apple Mail Export.pst"}},
      {"below_limit", templateSize + 1, {"Apple Mail Export.pst"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string dir =
        test_support::OutputDir(std::string("engine/output/provider_") + c.label);
    const Source source;
    OutputPSTStoreProvider provider(dir, {}, c.limit, kBaseName, UnicodeTemplate());
    ASSERT_TRUE(provider.GetDestinationFolder(source.inbox));
    const boost::shared_ptr<PSTAssetStore> first = provider.GetCurrentStore();
    // Both cases rest on this: the folders made by the first request have not yet grown the file.
    // If they had, the below_limit case would split too.
    ASSERT_EQ(static_cast<boost::uintmax_t>(templateSize), fs::file_size(first->GetPath()));
    EXPECT_EQ(c.limit, first->GetSizeLimit());

    const boost::shared_ptr<IAssetFolderMutable> again =
        provider.GetDestinationFolder(source.inbox);
    ASSERT_TRUE(again);
    EXPECT_EQ(c.files, FilesIn(dir));
    const boost::shared_ptr<PSTAssetStore> second = provider.GetCurrentStore();
    // Two expected files mean a new current store and a closed first one; one file means the same
    // store, still loaded.
    EXPECT_EQ(c.files.size() == 2, first != second);
    EXPECT_EQ(c.files.size() == 2, !first->IsLoaded());
    // After a split the new file has none of the earlier folders, so the whole path down to INBOX
    // must be made again in it.
    EXPECT_EQ(second->GetName() + L"\\Top of Personal Folders\\Account\\INBOX",
              again->GetFullName());
    // Only the current store is left to close: after a split the provider has already closed the
    // first, and without one both pointers are the same store.
    second->Close({}, {});
    for (const std::string& file : c.files) {
      SCOPED_TRACE(file);
      const PstTree tree = ReadPstTree((fs::path(dir) / file).string());
      // The folder must be in the first file as well, which shows that the split committed it.
      // Each file's store name is its own file name, number included.
      EXPECT_EQ(1u, tree.folders.count(L"Account > INBOX"));
      EXPECT_EQ(fs::path(file).wstring(), tree.storeName);
    }
  }
}

TEST(OutputPSTStoreProvider, MergedTypesGoToTheDefaultFolders) {
  const std::string dir = test_support::OutputDir("engine/output/provider_merge");
  const Source source;
  const auto calendar = AddSourceFolder(source.account, L"Work Calendar", FolderType::Calendar);
  // Mail is not in the list of merged types, so INBOX still keeps its place under Account, as
  // checked at the end of this provider's part.
  OutputPSTStoreProvider provider(dir, {FolderType::Contacts, FolderType::Calendar}, 0, kBaseName,
                                  UnicodeTemplate());
  const boost::shared_ptr<IAssetFolderMutable> contacts =
      provider.GetDestinationFolder(source.contacts);
  ASSERT_TRUE(contacts);
  EXPECT_EQ(L"Contacts", contacts->GetName());
  EXPECT_EQ(FolderType::Contacts, contacts->GetType());
  const boost::shared_ptr<IAssetFolderMutable> dated = provider.GetDestinationFolder(calendar);
  ASSERT_TRUE(dated);
  EXPECT_EQ(L"Calendar", dated->GetName());
  // Work Calendar lies under Account in the source, but a merged folder drops its source path and
  // lands directly below the top.
  EXPECT_EQ(provider.GetCurrentStore()->GetRootFolder(), dated->GetParent());
  EXPECT_EQ(L"Account", provider.GetDestinationFolder(source.inbox)->GetParent()->GetName());

  // The same source folder with nothing to merge: it keeps its own name, and its type is still
  // Contacts.
  OutputPSTStoreProvider unmerged(test_support::OutputDir("engine/output/provider_unmerged"), {}, 0,
                                  kBaseName, UnicodeTemplate());
  const boost::shared_ptr<IAssetFolderMutable> mirrored =
      unmerged.GetDestinationFolder(source.contacts);
  ASSERT_TRUE(mirrored);
  EXPECT_EQ(L"Address Book", mirrored->GetName());
  EXPECT_EQ(FolderType::Contacts, mirrored->GetType());
  provider.GetCurrentStore()->Close({}, {});
  unmerged.GetCurrentStore()->Close({}, {});
}

// With a size limit the file on disk is measured at every request; a file
// that has gone is an error, not a reason to start the next one.
TEST(OutputPSTStoreProvider, VanishedFileThrows) {
  const std::string dir = test_support::OutputDir("engine/output/provider_vanished");
  const Source source;
  // The limit of 2^30 bytes is far above the template's size, so no split can happen here; it is
  // set because the file is measured only when there is a limit.
  OutputPSTStoreProvider provider(dir, {}, 1L << 30, kBaseName, UnicodeTemplate());
  ASSERT_TRUE(provider.GetDestinationFolder(source.inbox));
  fs::remove(provider.GetCurrentStore()->GetPath());
  // This folder has been handed out before, so the throw shows that the measuring also happens on
  // a request that needs no new folder.
  EXPECT_THROW(provider.GetDestinationFolder(source.inbox), fs::filesystem_error);
  // No replacement file may have been started.
  EXPECT_TRUE(FilesIn(dir).empty());
}

TEST(OutputPSTStoreProvider, MissingTemplateThrows) {
  const std::string dir = test_support::OutputDir("engine/output/provider_no_template");
  const Source source;
  // The constructor accepts the missing path; the error comes with the first request, when the
  // template is to be copied. The directory must stay empty, without a partial PST.
  OutputPSTStoreProvider provider(dir, {}, 0, kBaseName, (fs::path(dir) / "absent.bin").string());
  EXPECT_THROW(provider.GetDestinationFolder(source.inbox), fs::filesystem_error);
  EXPECT_TRUE(FilesIn(dir).empty());
}

}  // namespace
