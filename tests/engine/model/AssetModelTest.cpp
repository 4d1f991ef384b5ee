/*
 * Checks, on test folders and stores, how full names are built, how subfolders are matched and
 * removed, how a store frees its tree and how it rebuilds a folder's path under its own root. A
 * folder is tied to a store when it is made, joined to a parent by AddSubFolder or the
 * constructor, and the tree's top is handed over with SetRoot. The last two tests cover the
 * helpers that turn a title into a file name and pick a path not yet taken, the latter on a real
 * directory.
 */
#include <fstream>
#include <stdexcept>
#include <string>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include "engine/model/FolderType.h"
#include "engine/model/PathHelpers.h"
#include "tests/engine/model/ScriptedAssets.h"
#include "tests/support/test_paths.h"

namespace {

using namespace TobrinxMIMEEngineCommon;
using test_assets::TestFolder;
using test_assets::TestStore;

TEST(AssetFolderBase, NamesComeFromThePathAndFullNamesFromParentOrStore) {
  const auto store = boost::make_shared<TestStore>("/mail", L"S");
  const auto root = boost::make_shared<TestFolder>(L"N", FolderType::Generic, -1, store);
  EXPECT_EQ(root->GetFullName(), L"S\\N");
  EXPECT_EQ(root->GetType(), FolderType::Generic);
  EXPECT_EQ(root->GetCount(), -1);

  const auto parent = boost::make_shared<TestFolder>(L"P", FolderType::Generic, -1,
                                                     boost::shared_ptr<AssetStoreBase>());
  const auto unnamed = boost::make_shared<TestFolder>(L"", FolderType::Mail, 0, store, parent,
                                                      "/mail/Acc/Inbox.mbox");
  EXPECT_EQ(unnamed->GetName(), L"Inbox.mbox");
  EXPECT_EQ(unnamed->GetFullName(), L"\\P\\Inbox.mbox");  // the parent has no store name

  // The path is UTF-8: the two bytes C3 A9 must become one character and the four bytes of the
  // emoji another, so decoding byte by byte would fail here.
  const auto nonAscii = boost::make_shared<TestFolder>(L"", FolderType::Mail, 0, store, root,
                                                       "/mail/Caf\xC3\xA9 \xF0\x9F\x93\xA7");
  EXPECT_EQ(nonAscii->GetName(), L"Caf\u00E9 \U0001F4E7");
  EXPECT_EQ(nonAscii->GetFullName(), L"S\\N\\Caf\u00E9 \U0001F4E7");
}

TEST(AssetFolderBase, AddSubFolderKeepsTheChildsFullNameAndIgnoresOtherStores) {
  const auto store = boost::make_shared<TestStore>("/mail", L"S");
  const auto other = boost::make_shared<TestStore>("/other", L"O");
  const auto root = boost::make_shared<TestFolder>(L"Root", FolderType::Generic, -1, store);
  const auto child = boost::make_shared<TestFolder>(L"Child", FolderType::Mail, 0, store);
  const auto stranger = boost::make_shared<TestFolder>(L"Stranger", FolderType::Mail, 0, other);

  root->AddSubFolder(child);
  root->AddSubFolder(stranger);
  ASSERT_EQ(root->GetSubFolderCount(), 1);
  EXPECT_EQ(child->GetParent(), root);
  // Joining sets the parent but leaves the full name as it was when the child was made without
  // one, so it is not S\Root\Child.
  EXPECT_EQ(child->GetFullName(), L"S\\Child");
  EXPECT_FALSE(stranger->GetParent());
  EXPECT_EQ(child->GetStore(), store);
}

TEST(AssetFolderBase, SubFolderNamesMatchIgnoringCaseButNotLength) {
  const auto store = boost::make_shared<TestStore>("/mail", L"S");
  const auto root = boost::make_shared<TestFolder>(L"Root", FolderType::Generic, -1, store);
  const auto first = boost::make_shared<TestFolder>(L"INBOX", FolderType::Mail, 0, store);
  const auto second = boost::make_shared<TestFolder>(L"Inbox", FolderType::Mail, 0, store);
  const auto third = boost::make_shared<TestFolder>(L"Sent", FolderType::Mail, 0, store);
  root->AddSubFolder(first);
  root->AddSubFolder(second);
  root->AddSubFolder(third);

  EXPECT_EQ(root->FindSubFolder(L"inbox"), first);
  EXPECT_EQ(root->GetSubFolder(L"inbox"), first);
  // The trailing space makes the lengths differ, so a match on the common prefix is not enough.
  EXPECT_FALSE(root->FindSubFolder(L"Inbox "));

  // Two names match; just the first, INBOX, goes, and the others keep their order.
  EXPECT_TRUE(root->RemoveSubFolder(L"inbox"));
  ASSERT_EQ(root->GetSubFolderCount(), 2);
  EXPECT_EQ(root->GetSubFolders()[0], second);
  EXPECT_EQ(root->GetSubFolders()[1], third);
  EXPECT_FALSE(root->RemoveSubFolder(L"Drafts"));
}

TEST(AssetStoreBase, CloseFreesTheFolderTree) {
  const auto store = boost::make_shared<TestStore>("/mail", L"S");
  auto root = boost::make_shared<TestFolder>(L"Root", FolderType::Generic, -1, store);
  auto child = boost::make_shared<TestFolder>(L"Child", FolderType::Mail, 0, store);
  root->AddSubFolder(child);
  store->SetRoot(root);
  store->Load({}, {}, {}, false, true);
  // The weak pointers watch the objects without owning them. Once the two locals are reset, the
  // store's root is what keeps the tree alive, so a strong cycle between parent and child would
  // show as a pointer that does not expire after Close.
  const boost::weak_ptr<TestFolder> watchRoot = root, watchChild = child;
  root.reset();
  child.reset();

  EXPECT_TRUE(store->IsLoaded());
  EXPECT_EQ(store->GetRootFolder(), watchRoot.lock());
  store->Close({}, {});
  EXPECT_FALSE(store->IsLoaded());
  EXPECT_FALSE(store->GetRootFolder());
  EXPECT_TRUE(watchRoot.expired());
  EXPECT_TRUE(watchChild.expired());
}

TEST(AssetStoreBase, DefaultFoldersAreNotImplemented) {
  const auto store = boost::make_shared<TestStore>("/mail", L"S");
  try {
    store->GetDefaultFolder(FolderType::Mail);
    FAIL() << "nothing thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Not implemented.");
  }
}

TEST(AssetStoreBase, MirrorFolderPathRecreatesTheChainBelowTheSourceRoot) {
  const auto source = boost::make_shared<TestStore>("/mail", L"Apple Mail Database");
  const auto sourceRoot =
      boost::make_shared<TestFolder>(L"Store Root", FolderType::Generic, -1, source);
  source->SetRoot(sourceRoot);
  const auto account = boost::make_shared<TestFolder>(L"A", FolderType::Generic, -1, source);
  const auto inbox = boost::make_shared<TestFolder>(L"INBOX", FolderType::Mail, 3, source);
  sourceRoot->AddSubFolder(account);
  account->AddSubFolder(inbox);

  const auto output = boost::make_shared<TestStore>("/out/x.pst", L"x.pst");
  EXPECT_FALSE(output->MirrorFolderPath(inbox));  // no root yet
  const auto top = boost::make_shared<TestFolder>(L"Top", FolderType::Generic, 0, output);
  output->SetRoot(top);

  // The source root is left out and Top takes its place: Store Root\A\INBOX becomes Top\A\INBOX,
  // with each new folder taking the type of its model.
  const auto mapped = output->MirrorFolderPath(inbox);
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->GetFullName(), L"x.pst\\Top\\A\\INBOX");
  EXPECT_EQ(mapped->GetType(), FolderType::Mail);
  EXPECT_EQ(mapped->GetParent()->GetType(), FolderType::Generic);
  EXPECT_EQ(output->MirrorFolderPath(inbox), mapped);  // found again, not made twice
  // A second A beside the first would make this 2.
  EXPECT_EQ(top->GetSubFolderCount(), 1);
  EXPECT_EQ(output->MirrorFolderPath(sourceRoot), top);
}

TEST(MakeSafeFileName, Cases) {
  // The 40 digits are cut to 32 characters and then get three dots. A slash becomes the look-alike
  // U+2215, a colon an underscore, and a leading dot gets an underscore in front.
  const struct {
    std::wstring text, safe;
  } cases[] = {
      {L"", L""},
      {L"0123456789012345678901234567890123456789", L"01234567890123456789012345678901..."},
      {L".hidden", L"_.hidden"},
      {L"a/b:c", L"a\u2215b_c"},
      {L"Re: 10/12", L"Re_ 10\u221512"},
  };
  for (const auto& c : cases) {
    // The function changes its argument as well as returning the result, so it works on a copy and
    // both are compared.
    std::wstring text = c.text;
    EXPECT_EQ(MakeSafeFileName(text), c.safe);
    EXPECT_EQ(text, c.safe) << "changed in place";
  }
}

TEST(MakeUniquePath, NumbersTheNameWhileThePathIsTaken) {
  namespace fs = boost::filesystem;
  const std::string dir = test_support::OutputDir("engine/model/make_unique_path");
  // The empty stand-ins are not PST files: none may stay behind for the PST checker.
  struct RemoveWhenDone {
    // Holds its own copy of the path and removes the directory when the test returns.
    std::string dir;
    ~RemoveWhenDone() { fs::remove_all(dir); }
  } cleanup{dir};
  // Opening the temporary stream creates an empty file, and its destruction at the end of the
  // statement closes it.
  const auto touch = [&](const std::string& name) {
    std::ofstream((fs::path(dir) / name).string());
  };

  EXPECT_EQ(MakeUniquePath(dir, L"X", L"pst"), (fs::path(dir) / "X.pst").string());
  touch("X.pst");
  EXPECT_EQ(MakeUniquePath(dir, L"X", L"pst"), (fs::path(dir) / "X (1).pst").string());
  touch("X (1).pst");
  touch("X (3).pst");
  // X.pst and numbers 1 and 3 are taken, so the first gap, 2, is chosen and not one past the
  // highest.
  EXPECT_EQ(MakeUniquePath(dir, L"X", L"pst"), (fs::path(dir) / "X (2).pst").string());
  // A dot given with the extension is not doubled.
  EXPECT_EQ(MakeUniquePath(dir, L"X", L".pst"), (fs::path(dir) / "X (2).pst").string());

  // A directory takes a name just as a file does, and an empty extension adds no dot.
  fs::create_directory(fs::path(dir) / "Exported PST Files");
  EXPECT_EQ(MakeUniquePath(dir, L"Exported PST Files", L""),
            (fs::path(dir) / "Exported PST Files (1)").string());
  // The link's target does not exist, so a test that follows links would call the name free,
  // although something already stands there.
  fs::create_symlink(fs::path(dir) / "nowhere", fs::path(dir) / "Dangling");
  EXPECT_EQ(MakeUniquePath(dir, L"Dangling", L""), (fs::path(dir) / "Dangling (1)").string());
  EXPECT_EQ(MakeUniquePath(dir, L"Caf\u00E9", L"pst"),
            (fs::path(dir) / "Caf\xC3\xA9.pst").string());
}

}  // namespace
