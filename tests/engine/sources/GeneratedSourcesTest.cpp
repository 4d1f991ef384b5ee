/*
 * Loads whole generated mail sources through their stores and compares the result with the
 * MANIFEST.json beside them. CheckAgainstManifest loads the store, compares the folder paths, then
 * reads all items of a folder and pairs them with the expected messages through Matches. The emlx
 * switch separates the two Apple Mail database layouts from exported mailboxes, which have no
 * property list and count differently.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/sources/AppleMailArchiveStore.h"
#include "engine/sources/AppleMailDBStoreV1.h"
#include "engine/sources/AppleMailDBStoreV2.h"
#include "engine/model/FolderType.h"
#include "engine/sources/DetectSourceLayout.h"
#include "platform/mime/date_time.h"
#include "tests/engine/sources/SourceManifest.h"
#include "tests/engine/sources/SourceStoreTestSupport.h"
#include "tests/support/test_paths.h"

using namespace TobrinxMIMEEngineCommon;
using namespace source_fixtures;

namespace {

// The manifest models readers that never look into a mailbox's Attachments
// folder; ours fill a cut part without its .emlxpart from the decoded copy
// kept there, so such a message gives no "uncached" warning.
bool CutPartsHaveCopies(const std::string& source, const std::string& file) {
  // The path goes up from the message's folder to its sibling Attachments and down to the id, the
  // name up to its first dot: Messages/1498.partial.emlx leads to Attachments/1498. Only the
  // folder's existence is tested, not what it holds.
  const boost::filesystem::path emlx = boost::filesystem::path(source) / file;
  const std::string name = emlx.filename().string();
  return boost::filesystem::is_directory(emlx.parent_path().parent_path() / "Attachments" /
                                         name.substr(0, name.find('.')));
}

// The uncached state comes as its own argument because the caller has already corrected the
// manifest's value for copies in Attachments; expected.uncached must not be used here.
bool Matches(const ExpectedMessage& expected, bool uncached, const ReadItem& item, bool emlx) {
  const Description d = SplitDescription(item.description);
  if (!d.wellFormed || !item.hasContent) return false;
  // Fields the manifest marks as not certain are left out of the comparison, here and for the
  // sender and the date below.
  if (expected.subjectCertain && d.subject != expected.subject) return false;
  // The manifest's read flag is the converted message's: the property list's
  // flag (.emlx only) or X-Mozilla-Status, which the header mapping reads.
  if (expected.read != ((emlx && item.read) || item.mozillaRead)) return false;
  // The property list flag exists only in .emlx files, so an mbox item that reports it is wrong
  // whatever the manifest says.
  if (!emlx && item.read) return false;
  if (d.uncachedWarning != uncached) return false;
  // The description's sender may hold a display name around the address, so the expected text only
  // has to occur in it, in any letter case. "-@-" and "null" are not compared.
  if (expected.fromCertain && expected.from != "-@-" && expected.from != "null" &&
      boost::algorithm::to_lower_copy(d.from).find(boost::algorithm::to_lower_copy(expected.from)) == std::string::npos)
    return false;
  if (!expected.hasDate) {
    if (!item.conversionDate.empty()) return false;
  } else if (expected.dateCertain) {
    // Dates are compared as points in time, so 10:20:30 +0100 and 09:20:30 +0000 count as equal. A
    // date that cannot be parsed is no match.
    platform::mime::DateTime date;
    if (!date.SetFromRfc822(item.conversionDate) || date.GetAsUnixTime() != expected.date) return false;
  }
  // An .emlx item describes its repaired message; an mbox item its header
  // block as it stands.
  if (emlx && d.date != item.conversionDate) return false;
  return true;
}

// Loads the generated source `name` with `store` and checks it against its
// manifest: the mail folders, their counts, and each message's read flag and
// description.
void CheckAgainstManifest(const std::string& source, const boost::shared_ptr<IAssetStore>& store, bool emlx) {
  const Manifest manifest = ReadManifest(source + "/MANIFEST.json");
  // Both checks end the function at once, since the root folder is of no use before a successful
  // load.
  ASSERT_EQ(store->Load({}, {}, {}, false, true), 0);
  ASSERT_TRUE(store->IsLoaded());
  const FolderMap folders = CollectFolders(store->GetRootFolder(), !emlx);

  std::vector<std::vector<std::string>> expectedPaths, actualPaths;
  // Empty directories do not survive in the shared copy of the sources.
  std::vector<ExpectedFolder> present;
  for (const ExpectedFolder& f : manifest.folders)
    if (boost::filesystem::exists(source + "/" + f.source)) present.push_back(f);
  for (const ExpectedFolder& f : present) expectedPaths.push_back(f.path);
  for (const auto& entry : folders)
    if (entry.second->GetType() == FolderType::Mail) actualPaths.push_back(entry.first);
  // Only the expected paths are sorted. The comparison relies on FolderMap being walked in path
  // order, so a map without order would need a sort of actualPaths too.
  std::sort(expectedPaths.begin(), expectedPaths.end());
  EXPECT_EQ(actualPaths, expectedPaths);

  for (const ExpectedFolder& expected : present) {
    const auto found = folders.find(expected.path);
    // A missing folder has already failed the path comparison, so it is passed over here and the
    // others are still checked.
    if (found == folders.end()) continue;
    const std::string where = expected.source;
    const boost::shared_ptr<IAssetFolder>& folder = found->second;
    // Mbox folders are left out: their GetCount can be -1 and their GetItemCount is a size in
    // bytes, not a number of messages.
    if (emlx) {
      EXPECT_EQ(folder->GetCount(), expected.scanCount) << where;
      EXPECT_EQ(folder->GetItemCount(), expected.scanCount) << where;
    }
    std::vector<ReadItem> items = ReadAllItems(folder);
    long withContent = 0, skipped = 0;
    for (const ReadItem& item : items) {
      if (item.hasContent) {
        ++withContent;
      } else {
        ++skipped;
        EXPECT_EQ(Utf8(item.description).rfind("Skipped : ", 0), 0u) << where;
      }
    }
    EXPECT_EQ(withContent, expected.count) << where;
    long expectedSkipped = 0;
    // The added slash keeps a folder from counting the files of a neighbour whose name merely
    // starts the same, such as Inbox and Inbox2.
    for (const std::string& file : manifest.skippedFiles)
      if (file.rfind(expected.source + "/", 0) == 0) ++expectedSkipped;
    EXPECT_EQ(skipped, expectedSkipped) << where;

    for (const ExpectedMessage& message : expected.messages) {
      const bool uncached = message.uncached && !CutPartsHaveCopies(source, message.file);
      // The first item that fits is taken. Skipped items are in the list too, but Matches turns
      // them down because they have no content.
      const auto match = std::find_if(items.begin(), items.end(),
                                      [&](const ReadItem& item) { return Matches(message, uncached, item, emlx); });
      if (match == items.end()) {
        std::string remaining;
        // The items still unpaired are listed in the failure, as the wanted one is often among
        // them with a single field off.
        for (const ReadItem& item : items) remaining += "\n  [" + Utf8(item.description) + "] read " + std::to_string(item.read);
        ADD_FAILURE() << "no item matches " << message.file << " subject '" << message.subject << "' from "
                      << message.from << " read " << message.read << "; left:" << remaining;
        continue;
      }
      // A used item is removed, so two equal messages in the manifest need two items. Items left
      // at the end are not reported here; a surplus shows in the count check above.
      items.erase(match);
    }
  }
}

}  // namespace

TEST(GeneratedSources, OlderLayout) {
  REQUIRE_SHARED(source, "corpora/sources/v1");
  EXPECT_EQ(DetectSourceLayout(source), SourceLayout::AppleMailV1);
  CheckAgainstManifest(source, boost::make_shared<AppleMailDBStoreV1>(source, L"Apple Mail Database"), true);
}

TEST(GeneratedSources, NewerLayout) {
  REQUIRE_SHARED(source, "corpora/sources/v2");
  EXPECT_EQ(DetectSourceLayout(source), SourceLayout::AppleMailV2);
  CheckAgainstManifest(source, boost::make_shared<AppleMailDBStoreV2>(source, L"Apple Mail Database"), true);
}

TEST(GeneratedSources, ExportedMailboxes) {
  REQUIRE_SHARED(source, "corpora/sources/mbox");
  EXPECT_EQ(DetectSourceLayout(source), SourceLayout::ExportedMailbox);
  // With false the checks expect no property list flag, and the read state can come only from
  // X-Mozilla-Status.
  CheckAgainstManifest(source, boost::make_shared<AppleMailArchiveStore>(source, L"Apple Mail Database"), false);
}
