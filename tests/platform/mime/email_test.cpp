/*
 * Feeds whole messages as text to LoadMime and checks what an Email then reports: bodies, related
 * items, attachments, attached messages, mailboxes, dates and headers. Accessors are asked after
 * LoadMime has returned true, and getters that fill an argument stand in ASSERT_TRUE wherever
 * their value is compared next, so a failed call cannot pass on an older value. Two tests share
 * one large message; the others build small ones in place, and the table-driven ones make a fresh
 * Email for each row.
 */
#include "platform/mime/email.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::mime::ByteData;
using platform::mime::DateTime;
using platform::mime::Email;

// The tree is mixed(alternative(plain, related(html, png)), pdf, named text, message, base64
// message). Two tests compare against it, so a part or recipient added here shifts the counts and
// indexes they expect.
const std::string kEveryKindOfPart =
    "From: =?utf-8?Q?M=C3=BCller=2C_Hans?= <hm@example.com>\r\n"
    "To: \"Doe, John\" <jd@example.com>, ann@example.com (Ann Other),\r\n"
    " Team: x@example.com, \"Nobody\" < >;, Undisclosed:;\r\n"
    "To: last@example.com\r\n"
    "Cc: <cc@example.com>\r\n"
    "Subject: =?iso-8859-1?Q?caf=E9?=\r\n"
    "Date: Tue, 14 Jan 2014 10:20:30 +0100\r\n"
    "Content-Type: multipart/mixed; boundary=mixed\r\n"
    "\r\n"
    "--mixed\r\n"
    "Content-Type: multipart/alternative; boundary=alt\r\n"
    "\r\n"
    "--alt\r\n"
    "Content-Type: text/plain; charset=iso-8859-1\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "caf=E9\r\n"
    "--alt\r\n"
    "Content-Type: multipart/related; boundary=rel\r\n"
    "\r\n"
    "--rel\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "\r\n"
    "<img src=\"cid:logo@x\">\r\n"
    "--rel\r\n"
    "Content-Type: image/png; name=logo.png\r\n"
    "Content-ID: <logo@x>\r\n"
    "Content-Location: http://example.com/logo.png\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "iVBORw0KGgo=\r\n"
    "--rel--\r\n"
    "--alt--\r\n"
    "--mixed\r\n"
    "Content-Type: application/pdf\r\n"
    "Content-Disposition: attachment; filename*=utf-8''r%C3%A9sum%C3%A9.pdf\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "JVBERi0xLjQK\r\n"
    "--mixed\r\n"
    "Content-Type: text/plain; name=notes.txt\r\n"
    "\r\n"
    "a named text part is an attachment\r\n"
    "--mixed\r\n"
    "Content-Type: message/rfc822\r\n"
    "\r\n"
    "Subject: plain attached\r\n"
    "\r\n"
    "inner one\r\n"
    "--mixed\r\n"
    "Content-Type: message/rfc822\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "U3ViamVjdDogd3JhcHBlZA0KDQppbm5lciB0d28NCg==\r\n"
    "--mixed--\r\n";

// Parts are told apart by place and headers: unnamed text becomes a body, the image inside
// multipart/related a related item, the PDF and the named text attachments. The two message/rfc822
// parts are counted separately from the attachments.
TEST(Email, TellsEveryKindOfPartApart) {
  Email email;
  ASSERT_TRUE(email.LoadMime(kEveryKindOfPart));
  std::string text;
  ASSERT_TRUE(email.GetPlainTextBody(text));
  // Two decodings stack: quoted-printable turns =E9 into the byte E9, then iso-8859-1 turns that
  // byte into C3 A9.
  EXPECT_EQ("caf\xC3\xA9", text);
  ASSERT_TRUE(email.GetHtmlBody(text));
  EXPECT_EQ("<img src=\"cid:logo@x\">", text);

  // The image has a file name as well, yet it is listed here and not among the attachments. Its
  // Content-ID loses the angle brackets, so it equals the text after "cid:" in the HTML.
  ASSERT_EQ(1u, email.RelatedItems().size());
  EXPECT_EQ("logo@x", email.RelatedItems()[0].contentId);
  EXPECT_EQ("http://example.com/logo.png", email.RelatedItems()[0].contentLocation);
  EXPECT_EQ("image/png", email.RelatedItems()[0].contentType);
  EXPECT_EQ("logo.png", email.RelatedItems()[0].filename);
  ByteData data;
  ASSERT_TRUE(email.GetRelatedData(0, data));
  // Twelve base64 characters with one padding sign hold 12 / 4 * 3 - 1 = 8 bytes.
  EXPECT_EQ(8u, data.size());
  EXPECT_FALSE(email.GetRelatedData(1, data));

  ASSERT_EQ(2u, email.Attachments().size());
  EXPECT_EQ("r\xC3\xA9sum\xC3\xA9.pdf", email.Attachments()[0].filename);
  EXPECT_EQ("application/pdf", email.Attachments()[0].contentType);
  ASSERT_TRUE(email.GetAttachmentData(0, data));
  EXPECT_EQ("%PDF-1.4\n", std::string(data.begin(), data.end()));
  EXPECT_EQ("notes.txt", email.Attachments()[1].filename);

  ASSERT_EQ(2u, email.NumAttachedMessages());
  EXPECT_EQ("plain attached", email.GetAttachedMessage(0)->Subject());
  // The caller owns the returned Email. This message is itself base64, so the transfer encoding
  // must be undone before its inner headers can be read.
  std::unique_ptr<Email> wrapped = email.GetAttachedMessage(1);
  ASSERT_TRUE(wrapped);
  EXPECT_EQ("wrapped", wrapped->Subject());
  ASSERT_TRUE(wrapped->GetPlainTextBody(text));
  // The last CR LF lies inside the base64 text and is content; the line end before the closing
  // boundary lies outside it and is not.
  EXPECT_EQ("inner two\r\n", text);
  // An index past the last message gives a null pointer, not an empty Email.
  EXPECT_FALSE(email.GetAttachedMessage(2));
}

// Body pieces are gathered across nesting levels: the first plain text is a direct child of the
// alternative, the footer sits in the mixed part beside the HTML. Each piece is decoded by its own
// charset before joining, since only the second HTML piece is iso-8859-1.
TEST(Email, JoinsABodySplitAroundInlineAttachments) {
  Email email;
  ASSERT_TRUE(email.LoadMime(
      "Content-Type: multipart/alternative; boundary=alt\r\n\r\n"
      "--alt\r\nContent-Type: text/plain\r\n\r\nbefore\r\n"
      "--alt\r\nContent-Type: multipart/mixed; boundary=mix\r\n\r\n"
      "--mix\r\nContent-Type: text/html\r\n\r\n<p>before</p>\r\n"
      "--mix\r\nContent-Type: application/pdf; name=a.pdf\r\nContent-Disposition: inline; filename=a.pdf\r\n\r\n%PDF\r\n"
      "--mix\r\nContent-Type: text/html; charset=iso-8859-1\r\n\r\n<p>apr\xE8s</p>\r\n"
      "--mix\r\nContent-Type: text/plain\r\nContent-Disposition: inline\r\n\r\nfooter\r\n"
      "--mix--\r\n--alt--\r\n"));
  std::string text;
  ASSERT_TRUE(email.GetHtmlBody(text));
  // HTML pieces are joined with nothing between them, whereas the plain pieces below get a CR LF
  // so that their lines do not run together.
  EXPECT_EQ("<p>before</p><p>apr\xC3\xA8s</p>", text);
  ASSERT_TRUE(email.GetPlainTextBody(text));
  EXPECT_EQ("before\r\nfooter", text);
  // Content-Disposition: inline does not make the PDF part of the body, and the unnamed inline
  // footer does not become an attachment.
  ASSERT_EQ(1u, email.Attachments().size());
  EXPECT_EQ("a.pdf", email.Attachments()[0].filename);
}

TEST(Email, ReadsHeadersAndEveryRecipient) {
  Email email;
  ASSERT_TRUE(email.LoadMime(kEveryKindOfPart));
  EXPECT_EQ("caf\xC3\xA9", email.Subject());
  EXPECT_EQ("M\xC3\xBCller, Hans", email.From().name);
  EXPECT_EQ("hm@example.com", email.From().address);
  // The name is quoted because it holds a comma, which would otherwise separate two mailboxes.
  EXPECT_EQ("\"M\xC3\xBCller, Hans\" <hm@example.com>", email.FromMailbox());

  struct Expected {
    const char* name;
    const char* address;
  };
  // Both To fields are read as one list in order. A trailing comment supplies the name of a bare
  // address, the Team group is flattened to its members, the empty Undisclosed group adds nothing,
  // and "Nobody" is kept though its address is empty.
  const Expected to[] = {{"Doe, John", "jd@example.com"}, {"Ann Other", "ann@example.com"},
                         {"", "x@example.com"},           {"Nobody", ""},
                         {"", "last@example.com"}};
  ASSERT_EQ(5u, email.To().size());
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(to[i].name, email.To()[i].name) << i;
    EXPECT_EQ(to[i].address, email.To()[i].address) << i;
  }
  ASSERT_EQ(1u, email.Cc().size());
  EXPECT_EQ("cc@example.com", email.Cc()[0].address);
  EXPECT_TRUE(email.Bcc().empty());

  DateTime date;
  ASSERT_TRUE(email.GetDate(date));
  // 10:20:30 at +0100 is 09:20:30 UTC; the offset is remembered, so the text form below shows the
  // original local time.
  EXPECT_EQ(1389691230, date.GetAsUnixTime());
  EXPECT_EQ("Tue, 14 Jan 2014 10:20:30 +0100", email.DateRfc822());

  const std::string header = email.Header();
  // Header() gives the top-level fields undecoded: the encoded word is still in From, and the
  // nested part's boundary=alt is absent.
  EXPECT_EQ(0u, header.find("From: =?utf-8?Q?M=C3=BCller=2C_Hans?= <hm@example.com>\r\n"));
  EXPECT_NE(std::string::npos, header.find("\r\nContent-Type: multipart/mixed; boundary=mixed\r\n"));
  EXPECT_EQ(std::string::npos, header.find("boundary=alt"));
  std::string value;
  // Field names match without regard to case.
  ASSERT_TRUE(email.GetHeaderField("content-type", value));
  EXPECT_EQ("multipart/mixed; boundary=mixed", value);
  EXPECT_FALSE(email.GetHeaderField("Reply-To", value));
}

// The declared charset is a hint that the bytes can overrule. Without a charset, C3 A9 is kept as
// valid UTF-8 while a lone E9 is read as a single-byte character; us-ascii and unknown labels fall
// back the same way. A bad byte in declared UTF-8 becomes the replacement character EF BF BD.
TEST(Email, DecodesBodiesToUtf8) {
  struct Case {
    const char* contentType;
    std::string body;
    std::string text;
  };
  // Strings with embedded zero bytes carry an explicit length, as a plain literal would stop at
  // the first zero. "a\xFF" "b" is split because the hex escape would otherwise take in the b.
  const Case cases[] = {
      {"text/plain; charset=windows-1251", "\xCF\xF0\xE8", "\xD0\x9F\xD1\x80\xD0\xB8"},
      {"text/plain", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"text/plain", "caf\xE9", "caf\xC3\xA9"},
      {"text/plain; charset=us-ascii", "caf\xE9", "caf\xC3\xA9"},
      {"text/plain; charset=x-unknown-charset", "caf\xE9", "caf\xC3\xA9"},
      {"text/plain; charset=utf-8", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"text/plain; charset=shift_jis", "\x93\xfa\x96\x7b", "\xE6\x97\xA5\xE6\x9C\xAC"},
      // Charsets written in 7-bit bytes: ASCII bytes are not yet text.
      {"text/plain; charset=ISO-2022-JP", "\x1b$BF|K\\\x1b(B", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"text/plain; charset=utf-7", "h+AOk-llo", "h\xC3\xA9llo"},
      {"text/plain; charset=iso-8859-1", "plain ascii", "plain ascii"},
      {"text/plain; charset=utf-16le", std::string("h\0i\0", 4), "hi"},
      {"text/plain; charset=unicode", "mislabelled", "mislabelled"},
      {"text/plain", std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
  };
  for (const Case& c : cases) {
    Email email;
    ASSERT_TRUE(email.LoadMime(std::string("Content-Type: ") + c.contentType + "\r\n\r\n" + c.body));
    std::string text;
    ASSERT_TRUE(email.GetPlainTextBody(text)) << c.contentType;
    EXPECT_EQ(c.text, text) << c.contentType;
  }
}

// Base64 is read as leniently as mail readers read it: characters outside
// its alphabet are passed over, and text that ends without its padding keeps
// its last bytes.
TEST(Email, DecodesBase64WithoutPaddingOrWithJunk) {
  struct Case {
    const char* name;
    std::string encoded;
    std::string decoded;
  };
  // Each digit carries 6 bits and leftover bits are dropped: 15 digits give 90 bits, so 11 bytes,
  // while a ninth digit alone gives no byte. In the split case 16368 + 2 + 14 = 16384 characters
  // come before the final Q, and the 16368 leading digits decode to 12276 zero bytes.
  const Case cases[] = {
      {"padded", "SGVsbG8gV29ybGQ=\r\n", "Hello World"},
      {"no padding, two bytes short", "SGVsbG8gV29ybGQ\r\n", "Hello World"},
      {"no padding, one byte short", "SGVsbG8gV29ybA\r\n", "Hello Worl"},
      {"a whole quantum", "SGVsbG8g\r\n", "Hello "},
      {"junk between the lines, no padding", "SGV sbG8!gV2\r\n9y*bGQ\r\n", "Hello World"},
      {"the text ends at its first padding", "SGVsbG8=V29ybGQ=\r\n", "Hello"},
      {"a lone digit left over", "SGVsbG8gV\r\n", "Hello "},
      // Long enough to be read in pieces: the unpadded tail straddles a piece.
      {"no padding, the tail split across reads", std::string(16368, 'A') + "\r\nSGVsbG8gV29ybG" + "Q\r\n",
       std::string(12276, '\0') + "Hello World"},
      {"padding far from the start", std::string(40000, 'A') + "\r\nSGVsbG8gV29ybGQ=\r\n",
       std::string(30000, '\0') + "Hello World"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Email email;
    // The name parameter makes the part an attachment, so the decoded bytes can be fetched at
    // index 0.
    ASSERT_TRUE(email.LoadMime("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                               "Content-Type: application/octet-stream; name=a.bin\r\n"
                               "Content-Transfer-Encoding: base64\r\n\r\n" + c.encoded + "--b--\r\n"));
    ByteData data;
    ASSERT_TRUE(email.GetAttachmentData(0, data));
    EXPECT_EQ(c.decoded, std::string(data.begin(), data.end()));
  }
}

// Empty input and text without headers both load; a missing field then reads as empty and
// headerless text becomes the plain body.
TEST(Email, LoadsWhatGMimeAloneRejects) {
  Email email;
  ASSERT_TRUE(email.LoadMime(""));
  EXPECT_EQ("", email.Subject());
  EXPECT_TRUE(email.To().empty());
  ASSERT_TRUE(email.LoadMime("no headers at all, only a line of text"));
  std::string text;
  ASSERT_TRUE(email.GetPlainTextBody(text));
  EXPECT_NE(std::string::npos, text.find("only a line of text"));
  DateTime date;
  // A missing Date is reported by the return value here, but by an empty string from DateRfc822.
  EXPECT_FALSE(email.GetDate(date));
  EXPECT_EQ("", email.DateRfc822());
}

}  // namespace

namespace {

// Addresses are separated before encoded words are decoded, so the =2C in the second case becomes
// a comma within one name. A malformed word stays literally in the name and does not stop a later
// valid one from being decoded.
TEST(Email, DecodesEncodedWordsInAddressListsAndLeavesBogusOnesAlone) {
  struct Case {
    const char* to;
    std::vector<std::pair<std::string, std::string>> mailboxes;  // name, address
  };
  const Case cases[] = {
      {"=?utf-8?Q?A?= =?utf-8?Q?B?= <a@b>", {{"AB", "a@b"}}},
      {"=?a?B?x =?utf-8?Q?Doe=2C_J?= <j@d>", {{"=?a?B?x Doe, J", "j@d"}}},
      {"=?iso-8859-1?Q?caf=E9?= <c@d>, =?x <e@f>, =?a?Q?open <g@h>",
       {{"caf\xC3\xA9", "c@d"}, {"=?x", "e@f"}, {"=?a?Q?open", "g@h"}}},
      {"=?a?B?x =?a?B?x =?a?B?x <i@j>", {{"=?a?B?x =?a?B?x =?a?B?x", "i@j"}}},
  };
  for (const Case& c : cases) {
    Email email;
    ASSERT_TRUE(email.LoadMime(std::string("To: ") + c.to + "\r\n\r\nbody\r\n"));
    std::vector<std::pair<std::string, std::string>> read;
    // Flattening to pairs lets one comparison cover count, order, names and addresses.
    for (const auto& mailbox : email.To()) read.emplace_back(mailbox.name, mailbox.address);
    EXPECT_EQ(c.mailboxes, read) << c.to;
  }
}

// White space between two adjacent encoded words is dropped, folded lines included, but kept next
// to plain text, as in "hi there you".
TEST(Email, DecodesEncodedWordsInUnstructuredFields) {
  struct Case {
    const char* subject;
    const char* decoded;
  };
  // In the split character the first word gives two bytes and the second the third, so bytes of
  // equal charset must be joined before conversion. Words in different charsets are converted
  // separately, as in the last case.
  const Case cases[] = {
      // A stateful charset switching back to ASCII in a second word.
      {"=?iso-2022-jp?B?RW5jb2RlZCBzdWJqZWN0IDI6IBskQkZ8S1w4bCRON29MPiVGJTkbKEI=?=\r\n"
       " =?iso-2022-jp?B?GyRCJUgbKEI=?=",
       "Encoded subject 2: \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE4\xBB\xB6\xE5\x90\x8D"
       "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},
      // One UTF-8 character split across two words.
      {"=?utf-8?B?4oI=?= =?utf-8?B?rA==?= euro", "\xE2\x82\xAC euro"},
      {"=?ISO-8859-1?Q?caf=E9_au_lait?=", "caf\xC3\xA9 au lait"},
      {"=?utf-8*en?Q?hi?= there =?utf-8?Q?you?=", "hi there you"},
      {"plain =?bogus text", "plain =?bogus text"},
      {"=?utf-8?Q?a?= =?iso-8859-1?Q?=E9?=", "a\xC3\xA9"},
  };
  for (const Case& c : cases) {
    Email email;
    ASSERT_TRUE(email.LoadMime(std::string("Subject: ") + c.subject + "\r\n\r\nbody\r\n"));
    EXPECT_EQ(c.decoded, email.Subject()) << c.subject;
  }
}

}  // namespace
