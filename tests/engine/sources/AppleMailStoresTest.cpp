/*
 * Builds small directory trees, loads them through three Apple Mail stores and compares the
 * folders found with a one-line outline. For the outline cases, WithUuids fills in directory names
 * where needed, MakeTree creates the tree, and LoadOutline loads it and returns the outline. The
 * other tests drive the stores directly and pin the result codes of Load (0 done, 1 cancelled, 2
 * no newer-layout folder), the progress reports and the reading of messages from a folder.
 */
#include <string>
#include <vector>

#include <boost/algorithm/string/replace.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/model/FolderType.h"
#include "engine/sources/AppleMailArchiveStore.h"
#include "engine/sources/AppleMailAssetFolderV1.h"
#include "engine/sources/AppleMailDBStoreV1.h"
#include "engine/sources/AppleMailDBStoreV2.h"
#include "tests/engine/sources/RecordingContracts.h"
#include "tests/engine/sources/SourceFixtures.h"
#include "tests/engine/sources/SourceStoreTestSupport.h"

using namespace TobrinxMIMEEngineCommon;
using namespace source_fixtures;
namespace fs = boost::filesystem;

namespace {

struct TreeCase {
  // Also names the tree's directory, so it must be unique within one test; links in other cases
  // refer to it.
  std::string name;
  std::vector<std::string> entries;  // "U" in a path stands for a UUID-named directory
  // Children stand in braces after their parent, and the number after a colon is the item count.
  // The root folder itself is left out.
  std::string outline;
};

std::vector<std::string> WithUuids(std::vector<std::string> entries) {
  for (std::string& entry : entries) {
    // Only a whole path component between two slashes is replaced. The UUIDs are fixed, so a link
    // target such as "basic/V2/Acct/Inbox.mbox/U/Data" becomes the path that the "basic" tree
    // really has.
    boost::algorithm::replace_all(entry, "/U/", "/F2D0D67E-7B19-4C30-B2E9-B58FE4789D51/");
    boost::algorithm::replace_all(entry, "/U2/", "/0A1B2C3D-7B19-4C30-B2E9-B58FE4789D51/");
  }
  return entries;
}

template <typename Store>
std::string LoadOutline(const fs::path& root) {
  const boost::shared_ptr<Store> store = boost::make_shared<Store>(root.string(), L"Apple Mail Database");
  EXPECT_EQ(store->Load({}, {}, {}, false, true), 0) << root;
  // A failed EXPECT does not stop the helper, so this return keeps the lines below from using a
  // null root folder.
  if (!store->IsLoaded()) return "<not loaded>";
  EXPECT_EQ(Utf8(store->GetRootFolder()->GetFullName()), "Apple Mail Database\\" + Utf8(store->GetRootFolder()->GetName()));
  return Outline(store->GetRootFolder());
}

}  // namespace

TEST(AppleMailDBStoreV1, FolderTreeOfTheOlderLayout) {
  // "counts" gives 2 for 1.emlx and 2.EMLX: letter case is ignored, while "._3.emlx", .txt and
  // .emlxpart are left out. A plain folder stays only with a mailbox below it, so Plain is kept
  // above Deep.mbox but dropped when it holds just a message. An entry named mbox drops its folder
  // along with the mailbox inside. Linked directories are not followed: Linked has 0 items
  // although its link leads to two messages.
  const TreeCase cases[] = {
      {"without-messages", {"Acct/Inbox.mbox/"}, "Acct{Inbox:0}"},
      {"counts",
       {"Acct/Inbox.mbox/Messages/1.emlx", "Acct/Inbox.mbox/Messages/2.EMLX", "Acct/Inbox.mbox/Messages/._3.emlx",
        "Acct/Inbox.mbox/Messages/4.txt", "Acct/Inbox.mbox/Messages/5.emlxpart"},
       "Acct{Inbox:2}"},
      {"nested",
       {"Acct/Inbox.imapmbox/Sub.imapmbox/Messages/1.emlx", "Acct/Inbox.imapmbox/Plain/Deep.mbox/",
        "Acct/Inbox.imapmbox/Messages/"},
       "Acct{Inbox:0{Plain{Deep:0} Sub:1}}"},
      {"rss", {"RSS/News.rssmbox/Messages/1.emlx"}, "RSS{News:1}"},
      {"plain-with-emlx-only", {"Acct/Inbox.mbox/", "Acct/Plain/1.emlx"}, "Acct{Inbox:0}"},
      {"account-without-mailbox", {"Empty/Plain/", "Acct/Inbox.mbox/"}, "Acct{Inbox:0}"},
      {"not-accounts", {"MailData/Inbox.mbox/", "maildata/X.mbox/", ".Hidden/Inbox.mbox/", "Acct/Inbox.mbox/", "file"},
       "Acct{Inbox:0}"},
      {"mbox-entry-skipped", {"Acct/Imported/mbox", "Acct/Imported/Sub.mbox/Messages/3.emlx", "Acct/Inbox.mbox/"},
       "Acct{Inbox:0}"},
      {"messages-and-messages-mbox",
       {"Acct/Odd.mbox/Messages/", "Acct/Odd.mbox/Messages.mbox/Messages/1.emlx"}, "Acct{Odd.mbox{Messages:1}}"},
      {"dot-mailbox-below-account", {"Acct/.Sub.mbox/"}, "Acct{.Sub:0}"},
      {"symlink-loop",
       {"Acct/Inbox.mbox/Messages/1.emlx", "Acct/Inbox.mbox/loop -> ..", "Acct/Plain/root -> ../..",
        "Acct/Plain/self -> .", "Acct/Out -> ../../counts", "Acct/Linked.mbox/Messages -> ../../../counts/Acct/Inbox.mbox/Messages"},
       "Acct{Inbox:1 Linked:0}"},
  };
  // The order of the cases matters: "counts" is built before "symlink-loop", whose links lead into
  // it.
  for (const TreeCase& c : cases)
    EXPECT_EQ(LoadOutline<AppleMailDBStoreV1>(MakeTree("v1/" + c.name, WithUuids(c.entries))), c.outline) << c.name;
}

TEST(AppleMailDBStoreV2, FolderTreeOfTheNewerLayout) {
  // Unlike in the older layout, a plain folder below the account is kept without a mailbox in it,
  // and a mailbox with a leading dot is left out. Messages below the numbered Data folders count,
  // those below Attachments do not, and only one of two UUID directories is counted. A mailbox
  // under a plain folder inside another mailbox is not found. V2 is chosen over V10 when both
  // exist, though V10 is chosen over V3 and V1.
  const TreeCase cases[] = {
      {"basic",
       {"V2/Acct/Inbox.mbox/U/Data/1/Messages/1.emlx", "V2/Acct/Inbox.mbox/U/Data/2/Messages/2.emlx",
        "V2/Acct/Inbox.mbox/U/Data/2/Messages/._2.emlx", "V2/Acct/Inbox.mbox/U/Data/Attachments/1/Messages/9.emlx",
        "V2/Acct/Inbox.mbox/U/Data/1/Messages/1.3.emlxpart"},
       "Acct{Inbox:2}"},
      {"first-uuid-only", {"V2/Acct/Inbox.mbox/U/Messages/1.emlx", "V2/Acct/Inbox.mbox/U2/Messages/2.emlx"},
       "Acct{Inbox:1}"},
      {"nested", {"V2/Acct/Inbox.mbox/Sub.mbox/U/Messages/1.emlx"}, "Acct{Inbox:0{Sub:1}}"},
      {"mailbox-under-plain-inside", {"V2/Acct/Inbox.mbox/Plain/Hidden.mbox/U/Messages/1.emlx"}, "Acct{Inbox:0}"},
      {"plain-outside-kept", {"V2/Acct/Plain/", "V2/Acct/Inbox.mbox/", "V2/Acct/Plain/1.emlx"}, "Acct{Inbox:0 Plain}"},
      {"account-with-nothing", {"V2/Empty/", "V2/Acct/Inbox.mbox/"}, "Acct{Inbox:0}"},
      {"dot-names", {"V2/Acct/.Hidden.mbox/", "V2/Acct/._Inbox.mbox", "V2/Acct/Inbox.mbox/", "V2/MailData/X.mbox/"},
       "Acct{Inbox:0}"},
      {"v10", {"V10/Acct/Inbox.mbox/U/Messages/1.emlx", "V3/Old/Inbox.mbox/", "V1/Older/Inbox.mbox/"},
       "Acct{Inbox:1}"},
      {"v2-before-v10", {"V2/Acct/Inbox.mbox/", "V10/New/Inbox.mbox/"}, "Acct{Inbox:0}"},
      {"symlink-loop",
       {"V2/Acct/Inbox.mbox/U/Messages/1.emlx", "V2/Acct/Inbox.mbox/U/loop -> ..", "V2/Acct/Inbox.mbox/U/Deep/up -> ../..",
        "V2/Acct/Plain/up -> ..", "V2/Acct/Plain/out -> ../../../../basic",
        "V2/Acct/Linked.mbox/U/Data -> ../../../../../basic/V2/Acct/Inbox.mbox/U/Data"},
       "Acct{Inbox:1 Linked:0 Plain}"},
  };
  for (const TreeCase& c : cases)
    EXPECT_EQ(LoadOutline<AppleMailDBStoreV2>(MakeTree("v2/" + c.name, WithUuids(c.entries))), c.outline) << c.name;
}

TEST(AppleMailArchiveStore, FolderTreeOfExportedMailboxes) {
  // Inbox.mbox and the plain folder Inbox merge into one folder with Sub below it. An empty plain
  // folder is kept; the package with a leading dot and the regular file "file.mbox" are not. The
  // expected count is -1 for mailboxes and plain folders alike.
  const TreeCase cases[] = {
      {"packages",
       {"Inbox.mbox/mbox", "Inbox/Sub.mbox/mbox", "Plain/", ".Hidden.mbox/mbox", "Old/Project.mbox/mbox", "file.mbox"},
       "Inbox:-1{Sub:-1} Old:-1{Project:-1} Plain:-1"},
      {"symlink-loop", {"Inbox.mbox/mbox", "Inbox/loop -> ..", "Plain/up -> ../Plain", "Out -> ../packages"},
       "Inbox:-1 Plain:-1"},
  };
  for (const TreeCase& c : cases)
    EXPECT_EQ(LoadOutline<AppleMailArchiveStore>(MakeTree("mbox/" + c.name, c.entries)), c.outline) << c.name;
}

TEST(AppleMailDBStoreV2, MissingNewerLayoutFolderFails) {
  // A tree in the older layout, so there is no version folder such as V2 to find.
  const fs::path root = MakeTree("v2/missing", {"Acct/Inbox.mbox/Messages/"});
  const boost::shared_ptr<AppleMailDBStoreV2> store = boost::make_shared<AppleMailDBStoreV2>(root.string(), L"");
  // An empty name given to the constructor is replaced by this default.
  EXPECT_EQ(store->GetName(), L"Apple Mail Database");
  EXPECT_EQ(store->Load({}, {}, {}, false, true), 2);
  EXPECT_FALSE(store->IsLoaded());
  EXPECT_FALSE(store->GetRootFolder());
  EXPECT_EQ(store->Load({}, {}, {}, false, false), 0);  // without populate nothing is listed
}

TEST(AppleMailDBStoreV1, UnlistableDataFolderRaises) {
  // Here the store's own path does not exist. That leaves Load as an exception, not as a result
  // code like the absent version folder above.
  const boost::shared_ptr<AppleMailDBStoreV1> store =
      boost::make_shared<AppleMailDBStoreV1>(MakeTree("v1/unlistable", {}).string() + "/missing", L"x");
  EXPECT_THROW(store->Load({}, {}, {}, false, true), fs::filesystem_error);
}

TEST(SourceStores, CancelledLoadLeavesTheStoreClosed) {
  const fs::path v1 = MakeTree("cancel/v1", {"A/Inbox.mbox/", "B/Inbox.mbox/"});
  const fs::path v2 = MakeTree("cancel/v2", {"V2/A/Inbox.mbox/", "V2/B/Inbox.mbox/"});
  const fs::path mbox = MakeTree("cancel/mbox", {"A.mbox/mbox", "B.mbox/mbox"});
  const std::vector<boost::shared_ptr<IAssetStore>> stores = {
      boost::make_shared<AppleMailDBStoreV1>(v1.string(), L"x"),
      boost::make_shared<AppleMailDBStoreV2>(v2.string(), L"x"),
      boost::make_shared<AppleMailArchiveStore>(mbox.string(), L"x"),
  };
  for (const auto& store : stores) {
    EXPECT_EQ(store->Load({}, boost::make_shared<CancelAfter>(1), {}, false, true), 1) << store->GetPath();
    EXPECT_FALSE(store->IsLoaded());
    EXPECT_FALSE(store->GetRootFolder());
    // The same store object then loads in full, so a cancelled load must leave no state behind
    // that blocks a retry.
    EXPECT_EQ(store->Load({}, boost::make_shared<CancelAfter>(1000), {}, false, true), 0) << store->GetPath();
    EXPECT_TRUE(store->IsLoaded());
  }
}

TEST(SourceStores, ReportPathAndScannedDirectories) {
  const fs::path root = MakeTree("progress/v2", WithUuids({"V2/Acct/Inbox.mbox/U/Messages/"}));
  const auto presenter = boost::make_shared<RecordingPresenter>();
  const auto store = boost::make_shared<AppleMailDBStoreV2>(root.string(), L"x");
  ASSERT_EQ(store->Load(presenter, {}, {}, false, true), 0);
  EXPECT_EQ(presenter->filePaths, std::vector<std::wstring>{root.wstring()});
  // Order and repeats both count: Inbox.mbox is reported twice, while V2 and Messages are not
  // reported at all.
  const std::vector<std::wstring> labels = {
      (root / "V2/Acct").wstring(), (root / "V2/Acct/Inbox.mbox").wstring(), (root / "V2/Acct/Inbox.mbox").wstring(),
      (root / "V2/Acct/Inbox.mbox/F2D0D67E-7B19-4C30-B2E9-B58FE4789D51").wstring()};
  EXPECT_EQ(presenter->labels, labels);
  EXPECT_TRUE(store->SupportsFolderType(FolderType::Mail));
  EXPECT_FALSE(store->SupportsFolderType(FolderType::Calendar));
}

TEST(AppleMailAssetFolderV1, CursorReadsEmlxFilesAndRewinds) {
  // The text after " = " becomes the file's content. The flags "1" and "0" make one message read
  // and the other unread, so the sum of the read flags below is 1 in either order.
  const fs::path root = MakeTree("cursor/v1", {"Acct/Inbox.mbox/Messages/1.emlx = " + EmlxBytes(SimpleMessage("one"), "1"),
                                               "Acct/Inbox.mbox/Messages/2.EMLX = " + EmlxBytes(SimpleMessage("two"), "0"),
                                               "Acct/Inbox.mbox/Messages/.3.emlx = " + EmlxBytes(SimpleMessage("dot"), "1"),
                                               "Acct/Inbox.mbox/Messages/4.txt = x"});
  const auto store = boost::make_shared<AppleMailDBStoreV1>(root.string(), L"x");
  ASSERT_EQ(store->Load({}, {}, {}, false, true), 0);
  // From the root to the account, then to its mailbox; at() throws if either is absent.
  const auto inbox = store->GetRootFolder()->GetSubFolders().at(0)->GetSubFolders().at(0);
  EXPECT_EQ(inbox->GetItemCount(), 2);  // what the cursor passes over (".3.emlx") is not counted either
  inbox->ScanItems();
  EXPECT_EQ(inbox->GetCount(), 2);  // a second scan counts afresh
  // The second pass must find the same two items again although the first one ran the cursor to
  // its end.
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<ReadItem> items = ReadAllItems(inbox);
    ASSERT_EQ(items.size(), 2u);
    int read = 0;
    for (const ReadItem& item : items) {
      EXPECT_TRUE(item.hasContent);
      EXPECT_EQ(item.weight, 1);
      read += item.read;
    }
    EXPECT_EQ(read, 1);
    // A cursor at its end gives a null asset, not an exception.
    EXPECT_FALSE(inbox->GetNextAsset());
  }
  EXPECT_THROW(boost::dynamic_pointer_cast<IAssetFolderMutable>(inbox)->ReservedOperation(), std::runtime_error);
}
