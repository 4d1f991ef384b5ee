// Nothing of a message is lost on its way into a PST: each case is a source
// message of our own, converted through the whole path (source store, export
// driver, PST file) and read back by the outside readers
// (tests/support/pst_messages.py: pypff, and pffexport for recipient rows).

#include <algorithm>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/model/IAssetFolder.h"
#include "engine/model/IAssetQueryResult.h"
#include "engine/sources/AppleMailArchiveStore.h"
#include "engine/sources/AppleMailDBStoreV1.h"
#include "engine/sources/EMLXEmailAsset.h"
#include "platform/mime/file_bytes.h"
#include "platform/resources.h"
#include "tests/engine/sources/PstRoundTrip.h"
#include "tests/engine/sources/SourceFixtures.h"
#include "tests/engine/sources/SourceStoreTestSupport.h"
#include "tests/support/email_description.h"
#include "tests/support/test_paths.h"

using namespace TobrinxMIMEEngineCommon;
using namespace source_fixtures;
namespace fs = boost::filesystem;

namespace {

// Deterministic filler, so a failed run can be repeated with the same bytes. Byte 0 for seed 1 is
// 17 and byte 8 is 1048 + 17 + 1 = 1066, masked to 42. The `i >> 3` term shifts each stretch of
// 256 bytes by 32 against the one before, so a lost or swapped block changes the hash; the
// sequence starts over only after 2048 bytes.
std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 3)) & 0xFF);
  return bytes;
}

// Three bytes become four digits, and the text is cut into lines afterwards, so a line may end
// inside a group of four. Each line, the last one too, ends in LF, and the callers append the next
// delimiter directly. `lineLength` must be above zero, or the wrapping loop would not advance.
std::string Base64(const std::string& bytes, size_t lineLength) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // The casts to unsigned char matter: a plain char may be signed, and a byte of 0x80 or more
    // would then spread its sign bits over the other digits.
    unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 2]);
    text += kDigits[(value >> 18) & 63];
    text += kDigits[(value >> 12) & 63];
    // A missing second or third byte gives '='. The 200 bytes of `kWrapped` leave two over, so its
    // text ends in one '=', while the 70 bytes of `kGif` leave one over and end in two.
    text += i + 1 < bytes.size() ? kDigits[(value >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? kDigits[value & 63] : '=';
  }
  std::string wrapped;
  for (size_t i = 0; i < text.size(); i += lineLength) wrapped += text.substr(i, lineLength) + "\n";
  return wrapped;
}

// Builds the line the readers should print for an attachment: type, name, decoded size and hash.
// The size and hash come from the bytes the case wants back, not from their encoded form in the
// message.
std::string Attachment(const std::string& type, const std::string& name, const std::string& bytes) {
  return "attachment " + type + " " + name + " " + std::to_string(bytes.size()) + " " + test_support::Fnv(bytes);
}

// `kind` is "plain" or "html" in these cases. "Body text." gives a line starting "plain 10 ", so a
// single added or lost line end already shows in the size.
std::string Body(const std::string& kind, const std::string& text) {
  return kind + " " + std::to_string(text.size()) + " " + test_support::Fnv(text);
}

// The subject is the key by which a case finds its message in the PST, so it must equal the
// Subject field inside `message` and be unique among the cases of one test.
struct FidelityCase {
  std::string subject;
  std::string message;               // the source message (LF line ends as written here)
  std::vector<std::string> present;  // lines the PST message's description holds
  std::vector<std::string> absent;   // line beginnings it must not hold
};

// One message header; `more` goes before the MIME fields.
std::string Header(const std::string& subject, const std::string& more = "") {
  // No blank line ends this text, so each case goes on with its own header fields and must write
  // the blank line itself. The date is 09:20:30 UTC, or 1389691230 in Unix seconds, the number one
  // test looks for.
  return "From: Ann Example <ann@example.com>\nTo: Bob <bob@example.com>\n" + more + "Subject: " + subject +
         "\nDate: Tue, 14 Jan 2014 10:20:30 +0100\nMIME-Version: 1.0\n";
}

// Different seeds and sizes keep the payloads apart: one attachment delivered with the bytes of
// another fails on size and hash.
const std::string kOneLine = Pattern(120, 1);
const std::string kWrapped = Pattern(200, 2);
const std::string kGif = Pattern(70, 3);
// Ends in LF on purpose. The line end before a MIME delimiter belongs to the delimiter, so the
// signature case expects this text less its last character.
const std::string kPgp = "-----BEGIN PGP SIGNATURE-----\n\niQEzBAEBCAAdFiEE\n=abcd\n-----END PGP SIGNATURE-----\n";

// Every case becomes one .emlx file of a single mailbox. The texts differ in line ends on purpose:
// some are LF throughout, some go through `Crlf`, and one mixes both, so the expected sizes show
// whether a line end was changed on the way. Lines expected with two leading blanks belong to a
// message attached to another.
std::vector<FidelityCase> EmlxCases() {
  // Some expectations need a word. In the first case no blank line parts the headers from the
  // base64 text, yet both files must come out whole. Group members become separate cc rows, a bare
  // address serves as its own name, and an empty group leaves no bcc row. In the unpadded case the
  // 12 digits of the first line give nine bytes and "bGQ" gives two more, together the 11 of
  // "Hello World".
  return {
      {"Part headers run into the body",
       Header("Part headers run into the body") +
           "Content-Type: multipart/mixed; boundary=\"b1\"\n\n--b1\nContent-Type: text/plain\n\nBody text.\n"
           "--b1\nContent-Type: application/octet-stream; name=\"one-line.bin\"\nContent-Transfer-Encoding: base64\n" +
           Base64(kOneLine, 1000) +
           "--b1\nContent-Type: application/octet-stream; name=\"wrapped.bin\"\nContent-Transfer-Encoding: base64\n" +
           Base64(kWrapped, 76) + "--b1--\n",
       {Body("plain", "Body text."), Attachment("application/octet-stream", "one-line.bin", kOneLine),
        Attachment("application/octet-stream", "wrapped.bin", kWrapped)},
       {}},
      {"A text attachment keeps its CR LF",
       test_support::Crlf(Header("A text attachment keeps its CR LF") +
            "Content-Type: multipart/mixed; boundary=\"b2\"\n\n--b2\nContent-Type: text/plain\n\nSee the notes.\n"
            "--b2\nContent-Type: text/plain; name=\"notes.txt\"\nContent-Disposition: attachment; "
            "filename=\"notes.txt\"\nContent-Transfer-Encoding: 7bit\n\neleven\nabc\n--b2--\n"),
       {Body("plain", "See the notes."), Attachment("text/plain", "notes.txt", "eleven\r\nabc")},
       {}},
      {"A message of LF lines keeps them",
       Header("A message of LF lines keeps them") + "Content-Type: text/plain\n\nfirst\nsecond\n",
       {Body("plain", "first\nsecond\n")},
       {}},
      {"Groups and a bare name",
       "From: Big Bug bb@bug.com\nTo: Ann <ann@example.com>\nCc: Project Team: ann@example.com, bob@example.com;\n"
       "Bcc: undisclosed-recipients:;\nSubject: Groups and a bare name\nDate: Tue, 14 Jan 2014 10:20:30 +0100\n\n"
       "Hello.\n",
       {"from Big Bug <bb@bug.com>", "to Ann <ann@example.com>", "cc ann@example.com <ann@example.com>",
        "cc bob@example.com <bob@example.com>"},
       {"bcc ", "cc ProjectTeam", "to -"}},
      {"An inline image named only in its disposition",
       Header("An inline image named only in its disposition") +
           "Content-Type: multipart/related; boundary=\"r\"\n\n--r\nContent-Type: text/html\n\n"
           "<img src=\"cid:logo@x\">\n--r\nContent-Type: image/gif\nContent-ID: <logo@x>\n"
           "Content-Disposition: inline; filename=\"logo.gif\"\nContent-Transfer-Encoding: base64\n\n" +
           Base64(kGif, 76) + "--r--\n",
       {Body("html", "<img src=\"cid:logo@x\">"), Attachment("image/gif", "logo.gif", kGif)},
       {}},
      {"A PGP signature stays",
       Header("A PGP signature stays") +
           "Content-Type: multipart/signed; protocol=\"application/pgp-signature\"; micalg=pgp-sha256; "
           "boundary=\"s\"\n\n--s\nContent-Type: text/plain\n\nSigned text.\n--s\n"
           "Content-Type: application/pgp-signature; name=\"signature.asc\"\n"
           "Content-Disposition: attachment; filename=\"signature.asc\"\n\n" +
           kPgp + "--s--\n",
       {Body("plain", "Signed text."),
        Attachment("application/pgp-signature", "signature.asc", kPgp.substr(0, kPgp.size() - 1))},
       {}},
      {"An S/MIME signature goes",
       Header("An S/MIME signature goes") +
           "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=sha-256; "
           "boundary=\"s\"\n\n--s\nContent-Type: text/plain\n\nSigned text.\n--s\n"
           "Content-Type: application/pkcs7-signature; name=\"smime.p7s\"\nContent-Transfer-Encoding: base64\n\n"
           "MIAGCSqGSIb3DQEHAqCAMIACAQExDzANBglghkgBZQMEAgEFADCABgkqhkiG9w0BBwEAAA==\n--s--\n",
       {Body("plain", "Signed text.")},
       {"attachment "}},
      {"Mixed line ends keep every byte",
       Header("Mixed line ends keep every byte") +
           "Content-Type: multipart/mixed; boundary=\"x\"\n\n--x\r\nContent-Type: text/plain\r\n\r\n"
           "unix\nlines\n--x\r\nContent-Type: text/plain; name=\"dos.txt\"\r\n\r\ndos\r\nlines\r\n--x\n"
           "Content-Type: text/plain; name=\"unix.txt\"\n\nunix\nfile\n--x--\r\n",
       {Body("plain", "unix\nlines"), Attachment("text/plain", "dos.txt", "dos\r\nlines"),
        Attachment("text/plain", "unix.txt", "unix\nfile")},
       {}},
      {"A forwarded multipart keeps its last part",
       test_support::Crlf(Header("A forwarded multipart keeps its last part") +
            "Content-Type: multipart/mixed; boundary=\"f\"\n\n--f\nContent-Type: text/plain\n\nForwarded.\n"
            "--f\nContent-Type: message/rfc822\n\nFrom: c@example.com\nSubject: inner\n"
            "Content-Type: multipart/mixed; boundary=\"g\"\n\n--g\nContent-Type: text/plain\n\nInner text.\n"
            "--g\nContent-Type: text/plain; name=\"last.txt\"\n\nlast line\n--g--\n--f--\n"),
       {Body("plain", "Forwarded."), "  " + Body("plain", "Inner text."),
        "  " + Attachment("-", "last.txt", "last line")},
       {}},
      {"Base64 without its padding keeps its last bytes",
       Header("Base64 without its padding keeps its last bytes") +
           "Content-Type: multipart/mixed; boundary=\"u\"\n\n--u\nContent-Type: text/plain\n\nAttached.\n--u\n"
           "Content-Type: application/octet-stream; name=\"short.bin\"\nContent-Transfer-Encoding: base64\n\n"
           "SGVsbG8gV29y\nbGQ\n--u--\n",
       {Attachment("application/octet-stream", "short.bin", "Hello World")},
       {}},
      {"An unreadable date",
       "From: a@example.com\nTo: b@example.com\nSubject: An unreadable date\nDate: Whenever you like\n\nSoon.\n",
       {},
       {"date 0 ", "date - 0 ", "date -62", "date -2208"}},
  };
}

// The export driver and the readers run once for all cases of a source.
class MessageFidelity : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running at all. `ConvertStore` hands the same template
  // path to the PST provider, so without that file a test would fail for a reason that has nothing
  // to do with messages.
  void SetUp() override {
    if (!fs::is_regular_file(platform::ResourcePath("Template.bin"))) GTEST_SKIP() << "no generated template";
  }

  // The description of the message with that subject in the PST.
  static std::string Find(const std::vector<std::string>& messages, const std::string& subject) {
    // The first match wins, so a second message with the same subject would go unchecked.
    for (const std::string& message : messages) {
      // The 9 is the length of "subject " plus the line end. Comparing through the line end makes
      // the whole subject count, so a subject that merely starts with the wanted one is no match.
      // It also requires the subject to be the first line of the description.
      if (message.compare(0, subject.size() + 9, "subject " + subject + "\n") == 0) return message;
    }
    // An empty string means "not found". It cannot be mistaken for a match, since a matching
    // description holds at least its subject line.
    return std::string();
  }

  // Reads the subject and the two lists of a case but not its `message`, so a caller that wrote
  // its files itself may leave that empty. A missing message ends the whole check, because ASSERT
  // returns from this function: later cases are then not looked at, while the calling test goes
  // on.
  static void Check(const std::vector<std::string>& messages, const std::vector<FidelityCase>& cases) {
    for (const FidelityCase& c : cases) {
      // Adds the subject to each failure reported below, which would otherwise not tell which case
      // of the loop it belongs to.
      SCOPED_TRACE(c.subject);
      const std::string found = Find(messages, c.subject);
      ASSERT_FALSE(found.empty()) << "not in the PST";
      // The line end is part of the search, so a hash or size must match to its last character.
      // The start is left open: an expected line without leading blanks is also found inside an
      // indented one.
      for (const std::string& line : c.present)
        EXPECT_NE(found.find(line + "\n"), std::string::npos) << line << "\nin\n" << found;
      // Here the start is fixed by the line end before it, and the rest of the line is open.
      // "attachment " thus rules out every attachment of the message itself, but not an indented
      // one of an attached message.
      for (const std::string& start : c.absent)
        EXPECT_EQ(found.find("\n" + start), std::string::npos) << start << "\nin\n" << found;
    }
  }
};

TEST_F(MessageFidelity, EmlxMessagesKeepEveryPart) {
  // The cases are kept in a variable because they are used twice: to write the source files and
  // later to check the result.
  const std::vector<FidelityCase> cases = EmlxCases();
  const fs::path root = test_support::OutputDir("sources/fidelity/emlx");
  // File names count from 1, so case 0 becomes 1.emlx. The messages are found again by subject, so
  // the order in which they reach the PST does not matter.
  for (size_t i = 0; i < cases.size(); ++i)
    WriteFile(root / "Acct/Inbox.mbox/Messages" / (std::to_string(i + 1) + ".emlx"), EmlxBytes(cases[i].message, "1"));
  const std::string pst = ConvertStore(boost::make_shared<AppleMailDBStoreV1>(root.string(), L"Apple Mail Database"),
                                       test_support::OutputDir("sources/fidelity/emlx-out"));
  ASSERT_FALSE(pst.empty());
  // The envelope lines are needed here, since several cases look at "from" and "date".
  const std::vector<std::string> messages = PstMessages(pst, true);
  // The count catches what a search by subject cannot: an extra message, such as the forwarded
  // inner one turning up on its own. It is an EXPECT, so the cases are still checked one by one
  // when it fails.
  EXPECT_EQ(messages.size(), cases.size());
  Check(messages, cases);
  // A date that cannot be read gives no date property at all.
  const std::string undated = Find(messages, "An unreadable date");
  // The case's own list only rules out wrong dates, and a description without a date line would
  // satisfy it. This asks for the line itself, with "-" in its first two places.
  EXPECT_NE(undated.find("\ndate - - "), std::string::npos) << undated;
  // All three times of the line must be 10:20:30 +0100 taken to UTC. Read without its offset, the
  // date would come out 3600 seconds later.
  EXPECT_NE(Find(messages, "Groups and a bare name").find("\ndate 1389691230 1389691230 1389691230\n"),
            std::string::npos);
}

TEST_F(MessageFidelity, MboxMessagesKeepTheirCrLfAndParts) {
  // Written with LF, 18 bytes in all, but expected back with CR LF, 20 bytes. That is the
  // difference from the .emlx source, whose LF message must keep its lines as they are.
  const std::string plain = "line one\nline two\n";
  // The second case checks the same rule inside a part: the text attachment comes back with CR LF,
  // while the base64 one must keep its exact bytes. The headers of "run-in.bin" again touch their
  // data without a blank line.
  const std::vector<FidelityCase> cases = {
      {"Plain body from an mbox",
       "From: a@example.com\nTo: b@example.com\nSubject: Plain body from an mbox\n\n" + plain,
       {Body("plain", "line one\r\nline two\r\n")},
       {}},
      {"8bit text attachment from an mbox",
       Header("8bit text attachment from an mbox") +
           "Content-Type: multipart/mixed; boundary=\"m\"\n\n--m\nContent-Type: text/plain; charset=utf-8\n\n"
           "caf\xC3\xA9\n--m\nContent-Type: text/plain; charset=utf-8; name=\"list.txt\"\n"
           "Content-Transfer-Encoding: 8bit\n\n\xC3\xA9t\xC3\xA9\nhiver\n--m\n"
           "Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n"
           "Content-Disposition: attachment; filename=\"run-in.bin\"\n" +
           Base64(kOneLine, 76) + "--m--\n",
       {Body("plain", "caf\xC3\xA9"), Attachment("text/plain", "list.txt", "\xC3\xA9t\xC3\xA9\r\nhiver"),
        Attachment("application/octet-stream", "run-in.bin", kOneLine)},
       {}},
  };
  const fs::path root = test_support::OutputDir("sources/fidelity/mbox");
  std::string mbox;
  // The "From " line is what separates the messages of an mbox, and it has to start a line. Each
  // case's message must therefore end in a line end, or the next separator would be glued to its
  // last line.
  for (const FidelityCase& c : cases) mbox += "From - Tue Jan 14 10:20:30 2014\n" + c.message;
  WriteFile(root / "Mail.mbox/mbox", mbox);
  const std::string pst = ConvertStore(boost::make_shared<AppleMailArchiveStore>(root.string(), L"Mailboxes"),
                                       test_support::OutputDir("sources/fidelity/mbox-out"));
  ASSERT_FALSE(pst.empty());
  // No envelope lines are asked for, as neither case expects anything of sender or date.
  const std::vector<std::string> messages = PstMessages(pst, false);
  EXPECT_EQ(messages.size(), cases.size());
  Check(messages, cases);
}

// A cut part without its .emlxpart takes the decoded bytes Apple Mail keeps
// in the mailbox's Attachments/<message>/<part>/ folder, written back in the
// part's transfer encoding; a message so completed has no "uncached"
// warning. Files are chosen by listing that folder: a name from the message
// never reaches the path.
TEST_F(MessageFidelity, CutPartsComeFromTheAttachmentsFolder) {
  // Far longer than one base64 line, so writing the part back into its transfer encoding has to
  // wrap it and lose nothing.
  const std::string pdf = Pattern(5000, 4);
  // Chosen to be awkward for quoted-printable, which must escape a "=" and a blank before a line
  // end. If either were written back raw, decoding would not give these 16 bytes again.
  const std::string notes = "a=b \r\nline two\r\n";
  const std::string whole = Pattern(900, 5);
  // Continues the headers of a part, so it has to follow a complete header line. The first line
  // end closes the field, the second ends the headers, and the third leaves an empty line where
  // the data would be. The 1234 fits none of the files below, whose own sizes are the ones
  // expected.
  const std::string cut = "X-Apple-Content-Length: 1234\n\n\n";
  const fs::path root = test_support::OutputDir("sources/fidelity/partial");
  // Shows up in the store as the folder "Partial" below "Acct", under which it is looked up at the
  // end of the test.
  const fs::path mailbox = root / "Acct/Partial.mbox";
  // The 7 of the file name leads to Attachments/7. The text is part 1 of the multipart, so the two
  // cut parts look in the folders 2 and 3.
  WriteFile(mailbox / "Messages/7.partial.emlx",
            EmlxBytes(Header("Every cut part is in Attachments") +
                          "Content-Type: multipart/mixed; boundary=\"p\"\n\n--p\nContent-Type: text/plain\n\n"
                          "See attached.\n--p\nContent-Type: application/pdf; name=\"report.pdf\"\n"
                          "Content-Transfer-Encoding: base64\n"
                          "Content-Disposition: attachment; filename=\"report.pdf\"\n" +
                          cut + "--p\nContent-Type: text/plain; name=\"notes.txt\"\n"
                          "Content-Transfer-Encoding: quoted-printable\n"
                          "Content-Disposition: attachment; filename=\"notes.txt\"\n" + cut + "--p--\n",
                      "1"));
  WriteFile(mailbox / "Attachments/7/2/report.pdf", pdf);
  WriteFile(mailbox / "Attachments/7/3/notes.txt", notes);
  // Several files and none of the part's name: nothing is taken. The name
  // leads out of the folder, to a file that exists.
  WriteFile(mailbox / "Messages/8.partial.emlx",
            EmlxBytes(Header("A cut part whose name leads elsewhere") +
                          "Content-Type: multipart/mixed; boundary=\"p\"\n\n--p\nContent-Type: text/plain\n\n"
                          "See attached.\n--p\nContent-Type: application/octet-stream\n"
                          "Content-Transfer-Encoding: base64\n"
                          "Content-Disposition: attachment; filename=\"../../../Elsewhere/secret.bin\"\n" + cut +
                          "--p--\n",
                      "1"));
  // With two files, neither of them named like the part, there is no ground to pick one. The part
  // is expected to reach the PST with its name and no bytes.
  WriteFile(mailbox / "Attachments/8/2/one.bin", "one");
  WriteFile(mailbox / "Attachments/8/2/two.bin", "two");
  WriteFile(root / "Acct/Elsewhere/secret.bin", "secret");
  // An .emlx kept as an attachment is no message of the mailbox.
  WriteFile(mailbox / "Attachments/8/3/decoy.emlx", EmlxBytes(Header("Decoy below Attachments") + "\nx\n", "1"));
  // A message that is one cut part is part 1.
  WriteFile(mailbox / "Messages/9.partial.emlx",
            EmlxBytes(Header("A single cut part") + "Content-Type: application/pdf; name=\"whole.pdf\"\n"
                          "Content-Transfer-Encoding: base64\n" + cut,
                      "1"));
  WriteFile(mailbox / "Attachments/9/1/whole.pdf", whole);
  // Beside the part's file, the hidden files of a copy made on another file
  // system; the name on disk is decomposed (HFS+), the message's composed.
  WriteFile(mailbox / "Messages/10.partial.emlx",
            EmlxBytes(Header("A cut part beside hidden files") +
                          "Content-Type: multipart/mixed; boundary=\"p\"\n\n--p\nContent-Type: text/plain\n\n"
                          "See attached.\n--p\nContent-Type: application/pdf\nContent-Transfer-Encoding: base64\n"
                          "Content-Disposition: attachment; filename*=utf-8''M%C3%A4rz.pdf\n" + cut + "--p--\n",
                      "1"));
  // The "a" followed by CC 88 on disk and the single letter C3 A4 in the message are the same name
  // in two Unicode forms. The PST is expected to carry the composed form, the one from the
  // message.
  WriteFile(mailbox / "Attachments/10/2/Ma\xCC\x88rz.pdf", pdf);
  // Holds other bytes than the real file, so taking it by mistake would show in size and hash.
  WriteFile(mailbox / "Attachments/10/2/._Ma\xCC\x88rz.pdf", "AppleDouble header");
  WriteFile(mailbox / "Attachments/10/2/.DS_Store", "Bud1");

  // Kept in a variable because the same store is read a second time after the conversion, for the
  // warnings, which the PST descriptions are not asked about.
  const auto store = boost::make_shared<AppleMailDBStoreV1>(root.string(), L"Apple Mail Database");
  const std::string pst = ConvertStore(store, test_support::OutputDir("sources/fidelity/partial-out"));
  ASSERT_FALSE(pst.empty());
  // The files were written above, so the message text of each case stays empty. The expected bytes
  // are those of the decoded files: encoding them into the message and decoding them again must
  // give the same content.
  Check(PstMessages(pst, false),
        {{"Every cut part is in Attachments", "",
          {Attachment("application/pdf", "report.pdf", pdf), Attachment("text/plain", "notes.txt", notes)}, {}},
         {"A cut part whose name leads elsewhere", "",
          {Attachment("application/octet-stream", "../../../Elsewhere/secret.bin", "")}, {}},
         {"A single cut part", "", {Attachment("application/pdf", "whole.pdf", whole)}, {}},
         {"A cut part beside hidden files", "", {Attachment("application/pdf", "M\xC3\xA4rz.pdf", pdf)}, {}}});

  const FolderMap folders = CollectFolders(store->GetRootFolder(), false);
  const auto partial = folders.find({"Acct", "Partial"});
  ASSERT_NE(partial, folders.end());
  const std::vector<ReadItem> items = ReadAllItems(partial->second);
  // Four for the messages 7 to 10. The decoy below Attachments would make it five.
  ASSERT_EQ(items.size(), 4u);
  for (const ReadItem& item : items) {
    const Description d = SplitDescription(item.description);
    // Compares two truths, so it fails both ways: when a completed message still carries the
    // warning, and when the one left without its data carries none.
    EXPECT_EQ(d.uncachedWarning, d.subject == "A cut part whose name leads elsewhere") << d.subject;
  }
}

// The real sample: a .partial.emlx whose four cut parts lie in
// Attachments/<id>/2.n/, decoded.
TEST_F(MessageFidelity, RealPartialMessageTakesItsPartsFromAttachments) {
  REQUIRE_SHARED(sample, "corpora/apple-mail/partial");
  const auto item = EMLXEmailAsset::Read(sample + "/Messages/114892.partial.emlx");
  ASSERT_TRUE(item->HasContent());
  // All four cut parts must have been filled in for the message to count as complete.
  EXPECT_FALSE(item->IsUncached());
  const std::string description = test_support::DescribeEmail(*item->GetEmail());
  for (const char* part : {"2.2/short.txt", "2.4/original.doc", "2.6/text.txt", "2.8/image001.png"}) {
    std::string bytes;
    const fs::path file = fs::path(sample) / "Attachments/114892" / part;
    ASSERT_TRUE(platform::mime::ReadWholeFile(file.string(), bytes)) << file;
    // Looks for name, size and hash but leaves the type open. The blank in front makes the name
    // match from its first character, and the line end makes the hash match to its last.
    EXPECT_NE(description.find(" " + file.filename().string() + " " + std::to_string(bytes.size()) + " " +
                               test_support::Fnv(bytes) + "\n"),
              std::string::npos)
        << part << " in\n" << description;
  }
}

// Hostile header forms keep their content: duplicate To lines, and a long
// quoted name of encoded words never closed. Their time, linear in their
// size, is bench/hostile_headers' to measure, at 20,000 lines and 200 KB;
// here they stay small enough for every outside reader: pst-extractor's
// time to read a recipient table grows with about the cube of its rows (100
// rows 1.7 s, 400 rows 39 s, 20,000 rows beyond any limit).
TEST_F(MessageFidelity, HostileHeadersKeepTheirContent) {
  const size_t kRecipients = 100;
  std::string duplicates = "From: a@example.com\nSubject: Duplicate To lines\n";
  // Each recipient gets a To line of its own, user0 to user99, so keeping just the first or last
  // field of that name would lose nearly all of them.
  for (size_t i = 0; i < kRecipients; ++i) duplicates += "To: user" + std::to_string(i) + "@example.com\n";
  duplicates += "\nbody\n";
  // Grows by 7 characters a round until it reaches 20,480, which gives 2,926 openings and 20,482
  // characters. No "?=" ever follows, so there is no complete encoded word to decode and the text
  // must survive as it stands.
  std::string openWords;
  while (openWords.size() < 20 * 1024) openWords += "=?a?Q?x";
  const std::string unclosed = "From: \"" + openWords + "\" <a@example.com>\nTo: b@example.com\n"
                               "Subject: Encoded words never closed\n\nbody\n";
  const fs::path root = test_support::OutputDir("sources/fidelity/hostile");
  WriteFile(root / "Acct/Inbox.mbox/Messages/1.emlx", EmlxBytes(duplicates, "1"));
  WriteFile(root / "Acct/Inbox.mbox/Messages/2.emlx", EmlxBytes(unclosed, "1"));
  const std::string pst = ConvertStore(boost::make_shared<AppleMailDBStoreV1>(root.string(), L"Apple Mail Database"),
                                       test_support::OutputDir("sources/fidelity/hostile-out"));
  ASSERT_FALSE(pst.empty());
  const std::vector<std::string> messages = PstMessages(pst, true);
  const std::string many = Find(messages, "Duplicate To lines");
  size_t rows = 0;
  // The line end in the pattern counts just the lines that begin with "to ". The first line is the
  // subject, so no recipient line is missed for want of one before it. Were the message not found,
  // the count would be 0 and the next check would fail.
  for (size_t at = many.find("\nto "); at != std::string::npos; at = many.find("\nto ", at + 1)) ++rows;
  EXPECT_EQ(rows, kRecipients);
  // The last recipient, to show that the end of the list arrived too, with its address standing in
  // for the missing name.
  EXPECT_NE(many.find("\nto user99@example.com <user99@example.com>\n"), std::string::npos);
  // The quotes around the name are gone, its content is unchanged.
  EXPECT_NE(Find(messages, "Encoded words never closed").find("\nfrom " + openWords + " <a@example.com>\n"),
            std::string::npos);
}

}  // namespace
