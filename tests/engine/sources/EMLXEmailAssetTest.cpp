/*
 * Writes small .emlx files, with .emlxpart files beside them where a part is cut, reads them back
 * through EMLXEmailAsset::Read and checks the description, file name, attachments and written
 * forms. A cut part has only headers in the message file; its bytes come from a neighbour file
 * named after the message id and the part's number. A part left unfilled turns on the uncached
 * state and adds a warning to the description. Part files are written before Read is called. The
 * last two tests use real mailboxes from the shared corpora.
 */
#include <sstream>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/sources/AppleMailAssetFolderV2.h"
#include "engine/sources/DetectSourceLayout.h"
#include "engine/sources/EMLXEmailAsset.h"
#include "tests/engine/sources/SourceFixtures.h"
#include "tests/engine/sources/SourceStoreTestSupport.h"
#include "tests/support/test_paths.h"

using namespace TobrinxMIMEEngineCommon;
using namespace source_fixtures;
namespace fs = boost::filesystem;

namespace {

// The warning closes the description, after the subject: 2 characters of line break, 58 of visible
// text and the U+FEFF mark, 61 in all. The mark does not show in most output, so a failed
// comparison can look like two equal strings.
const std::wstring kUncachedWarning = L"\r\n(Warning: This email has one or more Attachments uncached)\uFEFF";

// A message whose parts 2.1 and 3 are cut out (held only as headers), with
// part 2.2 and part 1 whole.
std::string CutMessage() {
  // Parts are numbered from 1 within their own multipart, so a.bin is 2.1, b.bin is 2.2 and c.bin
  // is 3. The two cut parts carry X-Apple-Content-Length and an empty body; b.bin has no such
  // header and keeps its text, YmJi, which decodes to bbb.
  return "From: Ann <ann@example.com>\r\n"
         "Subject: cut\r\n"
         "Date: Tue, 14 Jan 2014 10:20:30 +0100\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
         "\r\n"
         "--outer\r\n"
         "Content-Type: text/plain\r\n"
         "\r\n"
         "body\r\n"
         "--outer\r\n"
         "Content-Type: multipart/mixed; boundary=\"inner\"\r\n"
         "\r\n"
         "--inner\r\n"
         "Content-Type: application/octet-stream; name=\"a.bin\"\r\n"
         "Content-Disposition: attachment; filename=\"a.bin\"\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "X-Apple-Content-Length: 8\r\n"
         "\r\n"
         "\r\n"
         "--inner\r\n"
         "Content-Type: application/octet-stream; name=\"b.bin\"\r\n"
         "Content-Disposition: attachment; filename=\"b.bin\"\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "\r\n"
         "YmJi\r\n"
         "--inner--\r\n"
         "--outer\r\n"
         "Content-Type: application/octet-stream; name=\"c.bin\"\r\n"
         "Content-Disposition: attachment; filename=\"c.bin\"\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "X-Apple-Content-Length: 4\r\n"
         "\r\n"
         "\r\n"
         "--outer--\r\n";
}

std::string AttachmentData(const platform::mime::Email& email, const std::string& name) {
  for (size_t i = 0; i < email.Attachments().size(); ++i) {
    if (email.Attachments()[i].filename != name) continue;
    platform::mime::ByteData data;
    email.GetAttachmentData(i, data);
    return std::string(data.begin(), data.end());
  }
  return "<none>";
}

}  // namespace

TEST(EMLXEmailAsset, DescriptionOfAParsedMessage) {
  const fs::path dir = test_support::OutputDir("sources/emlx_asset/description");
  // The second argument of EmlxBytes is the flags number of the property list. 1 has bit zero set,
  // which is why IsRead holds below.
  WriteFile(dir / "1.emlx", EmlxBytes(SimpleMessage("Quarterly report: Q1/Q2"), "1"));
  const auto item = EMLXEmailAsset::Read((dir / "1.emlx").string());
  EXPECT_TRUE(item->HasContent());
  EXPECT_TRUE(item->IsRead());
  EXPECT_FALSE(item->IsUncached());
  EXPECT_EQ(item->GetDescription(),
            L"From : \"Ann Example\" <ann@example.com>\r\nDate : Tue, 14 Jan 2014 10:20:30 +0100\r\n"
            L"Subject : Quarterly report: Q1/Q2");
  // A file name cannot hold the subject as it stands: the colon becomes an underscore and the
  // slash becomes U+2215, which looks like a slash but separates no folders.
  EXPECT_EQ(item->GetFileName(), L"Quarterly report_ Q1\u2215Q2");
}

TEST(EMLXEmailAsset, ItemsWithoutContent) {
  const fs::path dir = test_support::OutputDir("sources/emlx_asset/no_content");
  // Both files are only a few bytes long, so it is the number on the first line that decides.
  // 104857601 is one above the limit of 104857600, and the 26 digits of the other do not fit in 64
  // bits; both must end in the same description.
  WriteFile(dir / "big.emlx", "104857601\nFrom: a@example.com\r\n\r\nx");
  WriteFile(dir / "huge.emlx", "99999999999999999999999999\nFrom: a@example.com\r\n\r\nx");

  // A folder with an .emlx name exists but cannot be read as a file, so its reason differs from
  // that of a missing file. Both reasons are the system's own error texts, put in brackets after
  // the path.
  fs::create_directories(dir / "folder.emlx");
  for (const auto& unreadable : {std::make_pair("missing.emlx", L"No such file or directory"),
                                 std::make_pair("folder.emlx", L"Is a directory")}) {
    const auto item = EMLXEmailAsset::Read((dir / unreadable.first).string());
    EXPECT_FALSE(item->HasContent());
    EXPECT_EQ(item->GetDescription(), L"Skipped : EMLX file cannot be read: " + (dir / unreadable.first).wstring() +
                                          L" (" + unreadable.second + L")");
  }
  for (const char* name : {"big.emlx", "huge.emlx"}) {
    const auto item = EMLXEmailAsset::Read((dir / name).string());
    EXPECT_FALSE(item->HasContent()) << name;
    EXPECT_EQ(item->GetDescription(), L"Skipped : EMLX file size is exceptionally large: " + (dir / name).wstring());
    // An item without content has no parsed message, so callers have to test GetEmail before using
    // it.
    EXPECT_FALSE(item->GetEmail());
  }
}

TEST(EMLXEmailAsset, CutPartsFilledFromPartFiles) {
  const fs::path dir = test_support::OutputDir("sources/emlx_asset/parts");
  // The id is 1234, without "partial", and the part files below are named id, part number,
  // .emlxpart. One of them ends in a line break and the other does not; both have to decode to the
  // full bytes.
  WriteFile(dir / "1234.partial.emlx", EmlxBytes(CutMessage(), "0"));
  WriteFile(dir / "1234.2.1.emlxpart", "YWFhYWFhYWE=\r\n");  // "aaaaaaaa"
  WriteFile(dir / "1234.3.emlxpart", "Y2NjYw==");            // "cccc"
  WriteFile(dir / "1234.2.2.emlxpart", "eHh4");              // not cut out: never read
  const auto item = EMLXEmailAsset::Read((dir / "1234.partial.emlx").string());
  ASSERT_TRUE(item->GetEmail());
  EXPECT_FALSE(item->IsUncached());
  EXPECT_EQ(AttachmentData(*item->GetEmail(), "a.bin"), "aaaaaaaa");
  // The part file for 2.2 decodes to xxx, so bbb proves that the text inside the message was kept.
  EXPECT_EQ(AttachmentData(*item->GetEmail(), "b.bin"), "bbb");
  EXPECT_EQ(AttachmentData(*item->GetEmail(), "c.bin"), "cccc");
  EXPECT_EQ(item->GetDescription().find(L"\r\n(Warning"), std::wstring::npos);
}

TEST(EMLXEmailAsset, MissingPartFileAddsTheWarning) {
  const fs::path dir = test_support::OutputDir("sources/emlx_asset/missing_part");
  WriteFile(dir / "1234.partial.emlx", EmlxBytes(CutMessage(), "0"));
  WriteFile(dir / "1234.2.1.emlxpart", "YWFhYWFhYWE=");
  // Part 3 gets two near misses: a file under the wrong name and a folder under the right one.
  // Neither may fill c.bin, and the folder must not make the whole read fail.
  WriteFile(dir / "1234.partial.3.emlxpart", "Y2NjYw==");  // the id never keeps "partial"
  fs::create_directories(dir / "1234.3.emlxpart" / "x");      // unreadable: a folder in the file's place
  const auto item = EMLXEmailAsset::Read((dir / "1234.partial.emlx").string());
  ASSERT_TRUE(item->GetEmail());
  // One unfilled part is enough to mark the whole message as uncached, though a.bin was filled as
  // usual.
  EXPECT_TRUE(item->IsUncached());
  EXPECT_EQ(AttachmentData(*item->GetEmail(), "a.bin"), "aaaaaaaa");
  const std::wstring description = item->GetDescription();
  // The size is asserted first because the subtraction below is unsigned: a shorter description
  // would wrap round to a huge start position and substr would throw.
  ASSERT_GE(description.size(), kUncachedWarning.size());
  EXPECT_EQ(description.substr(description.size() - kUncachedWarning.size()), kUncachedWarning);
  EXPECT_EQ(kUncachedWarning.size(), 61u);
  // The warning directly follows the subject line, so this checks that splitting the description
  // does not leave it in the subject.
  EXPECT_EQ(SplitDescription(description).subject, "cut");
}

TEST(EMLXEmailAsset, SingleLeafMessageAndNulBytes) {
  const fs::path dir = test_support::OutputDir("sources/emlx_asset/leaf");
  const std::string leaf =
      "From: a@example.com\r\nSubject: leaf\r\nContent-Type: application/octet-stream; name=\"x.bin\"\r\n"
      "Content-Disposition: attachment; filename=\"x.bin\"\r\n"
      "Content-Transfer-Encoding: base64\r\nX-Apple-Content-Length: 4\r\n\r\n";
  // The message has no multipart, so its only part has no number and the part file is just id and
  // extension, 77.emlxpart.
  WriteFile(dir / "77.emlx", EmlxBytes(leaf, "1"));
  WriteFile(dir / "77.emlxpart", std::string("eAB5", 4));  // "x\0y" in base64
  const auto item = EMLXEmailAsset::Read((dir / "77.emlx").string());
  ASSERT_TRUE(item->GetEmail());
  EXPECT_FALSE(item->IsUncached());
  // The explicit length matters: built from the bare literal, the expected string would stop at
  // the NUL and be just "x".
  EXPECT_EQ(AttachmentData(*item->GetEmail(), "x.bin"), std::string("x\0y", 3));

  // The length is given because the literal holds a NUL: 96 bytes of headers and blank line, then
  // 12 for the text up to the end of "after". The same 12 are searched for below, so a reader that
  // stops at the NUL fails.
  const std::string withNul = std::string("From: a@example.com\r\nSubject: nul\r\nContent-Type: text/plain\r\n"
                                          "Content-Transfer-Encoding: 8bit\r\n\r\nbefore\0after\r\n", 108);
  WriteFile(dir / "78.emlx", EmlxBytes(withNul, "1"));
  const auto nul = EMLXEmailAsset::Read((dir / "78.emlx").string());
  ASSERT_TRUE(nul->GetEmail());
  EXPECT_NE(nul->GetEmail()->GetMimeBinary().find(std::string("before\0after", 12)), std::string::npos);
}

// Apple Mail cuts an attached message like any other part; its part file
// holds the message itself (7bit) or its base64 text.
TEST(EMLXEmailAsset, CutAttachedMessageFilledFromItsPartFile) {
  const fs::path dir = test_support::OutputDir("sources/emlx_asset/cut_attached_message");
  // These are 57 bytes, which make 76 base64 characters without padding. The header below declares
  // 60 in both rounds, so filling the part must not depend on an exact length.
  const std::string inner = "From: Bo <bo@example.com>\r\nSubject: inner\r\n\r\ninner body\r\n";
  const struct {
    const char* encoding;
    std::string partFile;
  } cases[] = {
      {"7bit", inner},
      {"base64", "RnJvbTogQm8gPGJvQGV4YW1wbGUuY29tPg0KU3ViamVjdDogaW5uZXINCg0KaW5uZXIgYm9keQ0K\r\n"},
  };
  // Both rounds use the same file names in one folder, so the message and its part file are
  // written before the read in each round. The trace names the encoding, since the checks are
  // otherwise the same.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    const std::string outer = std::string(
        "From: a@example.com\r\nSubject: outer\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nouter body\r\n"
        "--b\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment; filename=inner.eml\r\n"
        "Content-Transfer-Encoding: ") + c.encoding + "\r\nX-Apple-Content-Length: 60\r\n\r\n\r\n--b--\r\n";
    WriteFile(dir / "9.partial.emlx", EmlxBytes(outer, "0"));
    WriteFile(dir / "9.2.emlxpart", c.partFile);
    const auto item = EMLXEmailAsset::Read((dir / "9.partial.emlx").string());
    ASSERT_TRUE(item->GetEmail());
    EXPECT_FALSE(item->IsUncached());
    ASSERT_EQ(item->GetEmail()->NumAttachedMessages(), 1u);
    // The filled part has to be parsed as a message of its own, with its own subject and body, and
    // not just kept as bytes.
    const auto attached = item->GetEmail()->GetAttachedMessage(0);
    ASSERT_TRUE(attached);
    EXPECT_EQ(attached->Subject(), "inner");
    std::string body;
    ASSERT_TRUE(attached->GetPlainTextBody(body));
    // Only the first line is compared, so the body's line ending plays no part.
    EXPECT_EQ(body.substr(0, body.find_first_of("\r\n")), "inner body");
  }
}

TEST(EMLXEmailAsset, MboxAndMimeForms) {
  const fs::path dir = test_support::OutputDir("sources/emlx_asset/forms");
  // One body line starts with "From " and one is already quoted, the two cases in which mbox
  // output has to add a ">".
  const std::string message = "From: a@example.com\r\nSubject: s\r\nDate: Tue, 14 Jan 2014 10:20:30 +0000\r\n\r\n"
                              "From here\r\n>From there\r\nplain\r\n";
  WriteFile(dir / "5.emlx", EmlxBytes(message, "1"));
  const auto item = EMLXEmailAsset::Read((dir / "5.emlx").string());
  std::ostringstream mime, mbox;
  EXPECT_TRUE(item->WriteMime(mime));
  EXPECT_NE(mime.str().find("\nFrom here"), std::string::npos);  // as the kit writes it: no quoting
  EXPECT_NE(mime.str().find("\n>From there"), std::string::npos);
  EXPECT_TRUE(item->WriteAsMbox(mbox));
  const std::string text = mbox.str();
  // Searching backwards from position 0 can match only at the start, so this tests that the text
  // begins with the separator.
  EXPECT_EQ(text.rfind("From - ", 0), 0u);
  // Each of the two lines gains one ">", the quoted one too; otherwise a reader that removes one
  // level could not restore both. The CRLF ends of the source have become LF.
  EXPECT_NE(text.find("\n>From here\n>>From there\nplain\n"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  // The first line feed ends the last body line and the second makes the blank line that closes a
  // message in an mbox.
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
}

TEST(EMLXEmailAsset, RealMailboxPackageWithPartFile) {
  REQUIRE_SHARED(package, "corpora/apple-mail/lists.mbox");
  EXPECT_EQ(DetectSourceLayout(package), SourceLayout::AppleMailV2);
  // The folder gets neither a store nor a parent: scanning and reading have to work with both
  // pointers empty.
  const auto folder = boost::make_shared<AppleMailAssetFolderV2>(L"lists", package, boost::weak_ptr<IAssetStoreMutable>(),
                                                                 boost::shared_ptr<IAssetFolder>());
  folder->ScanItems();
  EXPECT_EQ(folder->GetCount(), 1);
  const auto result = folder->GetNextAsset();
  ASSERT_TRUE(result);
  const auto item = boost::dynamic_pointer_cast<EMLXEmailAsset>(result->GetAsset());
  // The cast gives null for an item of another type, so it is tested before GetEmail is called on
  // it.
  ASSERT_TRUE(item && item->GetEmail());
  EXPECT_TRUE(item->IsRead());
  EXPECT_FALSE(item->IsUncached());
  const Description d = SplitDescription(item->GetDescription());
  EXPECT_TRUE(d.wellFormed);
  EXPECT_FALSE(d.uncachedWarning);
  EXPECT_EQ(AttachmentData(*item->GetEmail(), "Legea-299-2015-informatiile-publice.pdf").substr(0, 5), "%PDF-");
  EXPECT_FALSE(folder->GetNextAsset());
}

TEST(EMLXEmailAsset, RealPartialMessageWithoutItsPartFile) {
  REQUIRE_SHARED(file, "corpora/apple-mail/emlx-missing-part/1498.partial.emlx");
  const auto item = EMLXEmailAsset::Read(file);
  // A lost part file does not cost the message: it is still parsed, and only the uncached state
  // and the warning tell of the gap.
  ASSERT_TRUE(item->GetEmail());
  EXPECT_TRUE(item->IsUncached());
  EXPECT_TRUE(SplitDescription(item->GetDescription()).uncachedWarning);
}
