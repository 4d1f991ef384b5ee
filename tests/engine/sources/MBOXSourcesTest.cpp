/*
 * Checks how mbox files are split into messages and how a message is written out again. A folder
 * object finds the mbox file from its path and name and hands out one item per GetNextAsset call
 * until it returns null; Rewind starts again. An item keeps the message's bytes as they stand in
 * the file, and its forms either keep the ">" quoting of "From " lines or remove one level.
 * Separator lines are made anew, so the test that checks their dates fixes locale and time zone
 * first.
 */
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <gtest/gtest.h>

#include "engine/model/FolderType.h"
#include "engine/sources/AppleMailArchiveAssetFolder.h"
#include "engine/sources/MBOXEmailAsset.h"
#include "engine/sources/MboxFormat.h"
#include "tests/engine/sources/SourceFixtures.h"
#include "tests/engine/sources/SourceStoreTestSupport.h"
#include "tests/support/test_paths.h"

using namespace TobrinxMIMEEngineCommon;
using namespace source_fixtures;
namespace fs = boost::filesystem;

namespace {

// Runs a test in the en_US locale and UTC, so separator dates are fixed.
class EnglishUtc {
 public:
  // The default zone is kept as a copy that this object owns until the destructor hands it back.
  EnglishUtc() : locale_(icu::Locale::getDefault()), zone_(icu::TimeZone::createDefault()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::getUS(), status);
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
  }
  // adoptDefault takes over zone_, so it must not be deleted here as well.
  ~EnglishUtc() {
    UErrorCode status = U_ZERO_ERROR;
    icu::TimeZone::adoptDefault(zone_);
    icu::Locale::setDefault(locale_, status);
  }

 private:
  icu::Locale locale_;
  icu::TimeZone* zone_;
};

// The first separator names a sender and the second has a dash; both must split the file. The
// second follows a body line directly, without a blank line between. The last line has no line
// end, which the second message's expected bytes depend on.
const char kMbox[] =
    "From ann@example.com Tue Jan 14 10:20:30 2014\n"
    "From: Ann Example <ann@example.com>\n"
    "Subject: first: a/b\n"
    "Date: Tue, 14 Jan 2014 10:20:30 +0100\n"
    "\n"
    ">From the start\n"
    ">>From deeper\n"
    "From - Wed Jan 15 00:00:00 2014\n"
    "From: bob@example.com\n"
    "Subject: no date\n"
    "\n"
    "body";

boost::shared_ptr<MBOXAssetFolder> InboxFolder(const std::string& test) {
  const fs::path dir = test_support::OutputDir("sources/mbox_folder/" + test);
  // The file lies in Inbox.mbox, while the folder below is given the path Inbox without the
  // extension and has to find the package itself.
  WriteFile(dir / "Inbox.mbox" / "mbox", kMbox);
  return boost::make_shared<AppleMailArchiveAssetFolder>((dir / "Inbox").string(), L"Inbox",
                                                         boost::weak_ptr<IAssetStoreMutable>(),
                                                         boost::shared_ptr<IAssetFolder>());
}

boost::shared_ptr<MBOXEmailAsset> ItemOf(const boost::shared_ptr<IAssetQueryResult>& result) {
  // The end of the folder and an item of another type both give null, so tests can assert on the
  // result alone.
  return result ? boost::dynamic_pointer_cast<MBOXEmailAsset>(result->GetAsset()) : boost::shared_ptr<MBOXEmailAsset>();
}

std::string Text(const std::vector<char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

TEST(MBOXAssetFolder, ReadsThePackageBesideItsPath) {
  // Has to be a named object: a temporary would restore the old settings before the next line
  // runs.
  EnglishUtc englishUtc;
  const auto folder = InboxFolder("items");
  EXPECT_EQ(folder->GetType(), FolderType::Mail);
  EXPECT_EQ(folder->GetCount(), -1);
  // For an mbox this is the file's size in bytes. The 1 taken off is the NUL that ends the array.
  EXPECT_EQ(folder->GetItemCount(), static_cast<long>(sizeof kMbox - 1));
  EXPECT_EQ(fs::path(folder->GetMboxFilePath()).parent_path().filename(), "Inbox.mbox");

  const auto firstResult = folder->GetNextAsset();
  const auto first = ItemOf(firstResult);
  ASSERT_TRUE(first);
  const std::string firstBytes =
      "From: Ann Example <ann@example.com>\nSubject: first: a/b\nDate: Tue, 14 Jan 2014 10:20:30 +0100\n\n"
      ">From the start\n>>From deeper\n";
  // The separator line is not part of the bytes, while the ">" quoting and the LF line ends stay
  // untouched.
  EXPECT_EQ(Text(first->GetBytes()), firstBytes);
  EXPECT_EQ(firstResult->GetWeight(), static_cast<long>(firstBytes.size()));
  EXPECT_TRUE(first->HasContent());
  EXPECT_FALSE(first->IsRead());
  EXPECT_EQ(first->GetDescription(),
            L"From : \"Ann Example\" <ann@example.com>\r\nDate : Tue, 14 Jan 2014 10:20:30 +0100\r\nSubject : first: a/b");
  EXPECT_EQ(first->GetFileName(), L"first_ a\u2215b");
  EXPECT_EQ(first->GetSeparatorLine(), "From - Tue Jan 14 09:20:30 2014");

  // The clock is read on both sides of the call because the second may change in between; either
  // time is accepted below. The date in the file's own separator, 15 January, is not used.
  const std::time_t before = std::time(nullptr);
  const auto second = ItemOf(folder->GetNextAsset());
  const std::time_t after = std::time(nullptr);
  ASSERT_TRUE(second);
  // The file ends right after "body", so the last line end has been added.
  EXPECT_EQ(Text(second->GetBytes()), "From: bob@example.com\nSubject: no date\n\nbody\n");
  // Without a date the separator carries the time of reading.
  char early[kMboxDateBufferSize], late[kMboxDateBufferSize];
  FormatMboxDate(before, early);
  FormatMboxDate(after, late);
  EXPECT_TRUE(second->GetSeparatorLine() == std::string("From - ") + early ||
              second->GetSeparatorLine() == std::string("From - ") + late)
      << second->GetSeparatorLine();

  EXPECT_FALSE(folder->GetNextAsset());
  folder->Rewind();
  EXPECT_EQ(Text(ItemOf(folder->GetNextAsset())->GetBytes()), firstBytes);
}

TEST(MBOXAssetFolder, MissingFileAndOtherOperations) {
  const fs::path dir = test_support::OutputDir("sources/mbox_folder/missing");
  // With an empty name the folder takes the last part of its path, and the mbox file is looked for
  // under that name inside the path. A file that does not exist counts as size 0 and gives no
  // items, without an exception.
  const auto folder = boost::make_shared<MBOXAssetFolder>(dir.string(), L"", boost::weak_ptr<IAssetStoreMutable>(),
                                                          boost::shared_ptr<IAssetFolder>());
  EXPECT_EQ(folder->GetName(), L"missing");
  EXPECT_EQ(folder->GetMboxFilePath(), (dir / "missing.mbox").string());
  EXPECT_EQ(folder->GetItemCount(), 0);
  EXPECT_FALSE(folder->GetNextAsset());
  EXPECT_TRUE(folder->IsSupportedFile("a/Inbox.MBOX"));
  EXPECT_FALSE(folder->IsSupportedFile("a/Inbox.emlx"));
  EXPECT_THROW(folder->ReservedOperation(), std::runtime_error);
}

TEST(MBOXEmailAsset, FormsForMboxMimeAndConversion) {
  // The folder pointer lasts only for this statement, so everything below has to work from the
  // item alone.
  const auto item = ItemOf(InboxFolder("forms")->GetNextAsset());
  ASSERT_TRUE(item);
  std::ostringstream mime, mbox;
  EXPECT_TRUE(item->WriteMime(mime));
  // One level of quoting is removed, so ">>From deeper" keeps one ">", and the line ends become
  // CRLF.
  EXPECT_NE(mime.str().find("\r\n\r\nFrom the start\r\n>From deeper\r\n"), std::string::npos);
  EXPECT_TRUE(item->WriteAsMbox(mbox));
  // The bytes already carry their quoting and go out unchanged; quoting them again would add a
  // level with each export. Comparing with the item's own separator keeps this test free of the
  // time zone.
  EXPECT_EQ(mbox.str(), item->GetSeparatorLine() + "\n" + Text(item->GetBytes()) + "\n");

  const auto email = item->ParseForConversion();
  ASSERT_TRUE(email);
  std::string body;
  ASSERT_TRUE(email->GetPlainTextBody(body));
  EXPECT_NE(body.find("From the start"), std::string::npos);
  EXPECT_EQ(body.find(">From the start"), std::string::npos);
  EXPECT_NE(body.find(">From deeper"), std::string::npos);
  EXPECT_EQ(email->Subject(), "first: a/b");
}

TEST(MBOXEmailAsset, OversizedMessageIsAnItemWithoutContent) {
  // The item is built from a path and a size alone, so the file need not exist. The size is one
  // byte above the limit of 104857600 and appears in the description.
  const auto item = MBOXEmailAsset::Oversized("/x/Inbox.mbox/mbox", 104857601ULL);
  EXPECT_FALSE(item->HasContent());
  EXPECT_EQ(item->GetDescription(),
            L"Skipped : mbox message is exceptionally large: /x/Inbox.mbox/mbox (104857601 bytes)");
}
