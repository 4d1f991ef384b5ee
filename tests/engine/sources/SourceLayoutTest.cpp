/*
 * Checks how a mail source on disk is recognised: which package decides the layout, how links are
 * kept from trapping the walk or leading it astray, and which version folder is chosen. The tests
 * build real directory trees and compare the answers with fixed expectations, or with the file
 * system's own listing order where that order decides. Table rows use EXPECT with the row's name,
 * so one failing row does not hide the others.
 */
#include <dirent.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "engine/sources/DetectSourceLayout.h"
#include "engine/sources/FolderWalkGuard.h"
#include "engine/sources/NewerLayoutFolder.h"
#include "tests/engine/sources/SourceFixtures.h"
#include "tests/support/permissions_enforced.h"
#include "tests/support/test_paths.h"

using namespace TobrinxMIMEEngineCommon;
namespace fs = boost::filesystem;
namespace sf = source_fixtures;

namespace {

// A folder with this name directly inside a package is what sets the newer layout's rows apart
// from the older ones.
const char kUuid[] = "F2D0D67E-7B19-4C30-B2E9-B58FE4789D51";

}  // namespace

// The rows also fix the precedence inside one package: "exported" has both an mbox entry and
// Messages, and the mbox entry wins, even when it is a directory as in "mbox-entry-any-kind". A
// package with none of the known entries does not decide anything.
TEST(DetectSourceLayout, FirstRecognisedPackageDecides) {
  const std::string uuid = kUuid;
  const struct {
    std::string name;
    std::vector<std::string> entries;
    std::string probe;  // below the tree's root; empty for the root
    SourceLayout layout;
  } cases[] = {
      {"exported", {"Inbox.mbox/mbox", "Inbox.mbox/Messages/"}, "", SourceLayout::ExportedMailbox},
      {"mbox-entry-any-kind", {"Inbox.mbox/mbox/"}, "", SourceLayout::ExportedMailbox},
      {"older", {"Acct/Inbox.mbox/Messages/"}, "", SourceLayout::AppleMailV1},
      {"older-imap", {"Acct/Inbox.IMAPMBOX/messages/"}, "", SourceLayout::AppleMailV1},
      {"newer", {"V2/Acct/Inbox.mbox/" + uuid + "/"}, "", SourceLayout::AppleMailV2},
      {"newer-v10", {"V10/Acct/Inbox.mbox/" + uuid + "/"}, "", SourceLayout::AppleMailV2},
      {"package-itself", {"Inbox.mbox/Messages/"}, "Inbox.mbox", SourceLayout::AppleMailV1},
      {"empty-package", {"Inbox.mbox/"}, "", SourceLayout::Unknown},
      {"nothing", {"a/b/", "c.txt"}, "", SourceLayout::Unknown},
      {"package-named-file", {"Inbox.mbox", "Other.mbox/mbox"}, "", SourceLayout::ExportedMailbox},
      {"rss-not-a-package", {"News.rssmbox/Messages/"}, "", SourceLayout::Unknown},
      {"symlink-loop", {"a/", "a/loop -> ..", "b/Inbox.mbox/Messages/"}, "", SourceLayout::AppleMailV1},
      {"link-outside", {"a/out -> ../../newer"}, "", SourceLayout::Unknown},
  };
  // Row order matters for "link-outside": from its folder a, "../../newer" is the sibling tree
  // that the earlier "newer" row built. The link thus reaches a real package, and Unknown proves
  // that the walk did not leave its root.
  for (const auto& c : cases) {
    const fs::path root = sf::MakeTree("layout/" + c.name, c.entries);
    const fs::path probe = c.probe.empty() ? root : root / c.probe;
    EXPECT_EQ(DetectSourceLayout(probe.string()), c.layout) << c.name;
  }
}

TEST(DetectSourceLayout, MixedFolderAnswersForTheFirstInListingOrder) {
  const fs::path root = sf::MakeTree("layout/mixed", {"x/Inbox.mbox/Messages/", "y/Inbox.mbox/" + std::string(kUuid) + "/"});
  SourceLayout first = SourceLayout::Unknown;
  // The file system chooses the listing order, so the expected answer is read from the first entry
  // instead of being fixed. Sorting the entries on one side alone would break the match.
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    first = entry.path().filename() == "x" ? SourceLayout::AppleMailV1 : SourceLayout::AppleMailV2;
    break;
  }
  EXPECT_EQ(DetectSourceLayout(root.string()), first);
}

TEST(DetectSourceLayout, UnlistablePackageRaises) {
  const fs::path package = sf::MakeTree("layout/unlistable", {"Inbox.mbox/Messages/"}) / "Inbox.mbox";
  fs::permissions(package, fs::no_perms);
  bool listable = false, raised = false;
  std::string why;
  const bool ran = test_support::RunWithPermissionsEnforced(
      [&] {
        // Probes whether the removed permissions have any effect here. If the package can still be
        // listed, a missing exception would prove nothing, and the test is skipped below.
        if (DIR* listing = ::opendir(package.c_str())) {
          listable = true;
          ::closedir(listing);
        }
        try {
          DetectSourceLayout(package.string());
        } catch (const fs::filesystem_error&) {
          raised = true;
        }
      },
      why);
  // Restored before the skips, which return from the test, so that the tree can be read and
  // removed again.
  fs::permissions(package, fs::owner_all);
  if (!ran) GTEST_SKIP() << why;
  if (listable) GTEST_SKIP() << "this file system does not enforce permission bits";
  EXPECT_TRUE(raised);
}

TEST(FolderWalkGuard, EntersEachDirectoryOnceAndStaysInside) {
  const fs::path root = sf::MakeTree("layout/guard", {"a/", "a/up -> ..", "a/self -> .", "b -> a", "out -> ../"});
  FolderWalkGuard guard(root);
  // The root counts as entered from construction, so even the first call for it is refused.
  EXPECT_FALSE(guard.Enter(root));
  // This call has to come before the checks on a/self and b, which are refused because they
  // resolve to the directory entered here.
  EXPECT_TRUE(guard.Enter(root / "a"));
  EXPECT_FALSE(guard.Enter(root / "a" / "up"));    // the root again
  EXPECT_FALSE(guard.Enter(root / "a" / "self"));  // a again
  EXPECT_FALSE(guard.Enter(root / "b"));           // a again, through a link
  EXPECT_FALSE(guard.Enter(root / "out"));         // outside the root
  EXPECT_FALSE(guard.Enter(root / "missing"));
}

// Versions compare as numbers, so V10 beats V9 although it sorts lower as text. Without a V2 or
// any higher version folder the answer is still V2, whether or not it exists. The last row leaves
// V6 as its one usable name: the others have a trailing letter, a lower-case v, no digits, or a
// number too large for 64 bits.
TEST(NewerLayoutFolder, V2FirstOtherwiseTheHighestVersion) {
  const struct {
    std::string name;
    std::vector<std::string> entries;
    std::string expected;
  } cases[] = {
      {"v2", {"V2/", "V10/"}, "V2"},
      {"v10", {"V3/", "V10/", "V9/"}, "V10"},
      {"v1-only", {"V1/", "V0/"}, "V2"},
      {"none", {"Mailboxes/"}, "V2"},
      {"file-not-taken", {"V4/", "V7"}, "V4"},
      {"names-not-versions", {"V3x/", "v5/", "V/", "V99999999999999999999/", "V6/"}, "V6"},
  };
  for (const auto& c : cases) {
    const fs::path root = sf::MakeTree("layout/newer-" + c.name, c.entries);
    EXPECT_EQ(FindNewerLayoutFolder(root), root / c.expected) << c.name;
  }
}
