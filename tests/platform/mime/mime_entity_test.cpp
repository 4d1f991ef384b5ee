/*
 * Loads messages into a MimeEntity, walks and edits the part tree, and checks the text that
 * GetMime writes back. Entities returned by GetPart act as handles on the loaded tree, so an edit
 * made through one appears in the root's output. An attached message is the exception: it is
 * opened by loading its body into a second entity, and changes there reach the tree only through
 * SetBody.
 */
#include "platform/mime/mime_entity.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using platform::mime::MimeEntity;

// The image part has two Content-Disposition fields, inline and then attachment, so that reading
// and removing repeated fields can be checked. The folded Subject and the doubled To serve the
// header tests.
const std::string kRelatedMessage =
    "From: a@example.com\r\n"
    "To: b@example.com\r\n"
    "To: c@example.com\r\n"
    "Subject: =?utf-8?Q?caf=C3=A9?=\r\n"
    " folded\r\n"
    "Content-Type: multipart/mixed; boundary=outer\r\n"
    "\r\n"
    "--outer\r\n"
    "Content-Type: multipart/related; boundary=inner\r\n"
    "\r\n"
    "--inner\r\n"
    "Content-Type: text/html\r\n"
    "Content-Disposition: inline\r\n"
    "\r\n"
    "<img src=cid:x>\r\n"
    "--inner\r\n"
    "Content-Type: image/png\r\n"
    "Content-Disposition: inline\r\n"
    "Content-Disposition: attachment; filename=x.png\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "AAEC\r\n"
    "--inner--\r\n"
    "--outer\r\n"
    "Content-Type: message/rfc822\r\n"
    "Content-Disposition: attachment\r\n"
    "\r\n"
    "From: inner@example.com\r\n"
    "Subject: inner\r\n"
    "\r\n"
    "inner body\r\n"
    "--outer--\r\n";

TEST(MimeEntity, WalksTheTreeAndReadsHeaders) {
  MimeEntity mime;
  ASSERT_TRUE(mime.LoadMime(kRelatedMessage));
  EXPECT_EQ("multipart/mixed", mime.ContentType());
  ASSERT_EQ(2u, mime.NumParts());
  MimeEntity related = mime.GetPart(0);
  EXPECT_TRUE(related.IsMultipartRelated());
  ASSERT_EQ(2u, related.NumParts());
  EXPECT_FALSE(related.GetPart(0).IsAttachment());
  // With both dispositions present, the attachment one decides, though it comes second.
  EXPECT_TRUE(related.GetPart(1).IsAttachment());
  EXPECT_EQ("base64", related.GetPart(1).TransferEncoding());
  // The decoded content starts with a zero byte, so the expected string needs its explicit length
  // of 3.
  EXPECT_EQ(std::string("\x00\x01\x02", 3), related.GetPart(1).GetEntireBody());
  // An index past the last part gives an empty entity, which can still be called.
  EXPECT_TRUE(mime.GetPart(5).IsEmpty());
  // The body of a multipart is its raw text, starting at the first boundary line.
  const std::string relatedBody = related.GetEntireBody();
  EXPECT_EQ(0u, relatedBody.find("--inner"));
  EXPECT_NE(std::string::npos, relatedBody.find("<img src=cid:x>"));

  MimeEntity attached = mime.GetPart(1);
  EXPECT_EQ("message/rfc822", attached.ContentType());
  // An attached message is a leaf here: its content is available as text, not as child parts.
  EXPECT_EQ(0u, attached.NumParts());
  EXPECT_NE(std::string::npos, attached.GetEntireBody().find("inner body"));

  std::string subject;
  ASSERT_TRUE(mime.GetHeaderField("subject", subject));
  // The encoded word is decoded and the line fold becomes a single space.
  EXPECT_EQ("caf\xC3\xA9 folded", subject);
  std::string names;
  for (size_t i = 0; i < mime.NumHeaderFields(); ++i) names += mime.GetHeaderFieldName(i) + ";";
  // Fields are indexed in message order with repeats kept, so index 2 is the second To.
  EXPECT_EQ("From;To;To;Subject;Content-Type;", names);
  EXPECT_EQ("c@example.com", mime.GetHeaderFieldValue(2));
  // A failed lookup leaves the output argument as it was, so callers can preset a default.
  std::string absent = "kept";
  EXPECT_FALSE(mime.GetHeaderField("Date", absent));
  EXPECT_EQ("kept", absent);
}

TEST(MimeEntity, ChangesThroughPartsShowInTheWholeTree) {
  MimeEntity mime;
  ASSERT_TRUE(mime.LoadMime(kRelatedMessage));
  // The intermediate entity from GetPart(0) is gone after this statement, yet the handle taken
  // from it still edits the same tree.
  MimeEntity image = mime.GetPart(0).GetPart(1);
  image.RemoveHeaderField("Content-Disposition");
  // Removal takes out both fields; had the second one stayed, this would still be an attachment.
  EXPECT_FALSE(image.IsAttachment());

  MimeEntity attached = mime.GetPart(1);
  MimeEntity inner;
  ASSERT_TRUE(inner.LoadMime(attached.GetEntireBody()));
  inner.SetHeaderField("Subject", "changed");
  // The inner entity was parsed from a copy of the text, so without this call the new Subject
  // would not show in mime.
  ASSERT_TRUE(attached.SetBody(inner.GetMime()));

  const std::string text = mime.GetMime();
  EXPECT_EQ(std::string::npos, text.find("filename=x.png"));
  EXPECT_NE(std::string::npos, text.find("Subject: changed"));
  EXPECT_NE(std::string::npos, text.find("AAEC"));
}

// The value is kept as written, with the empty address and the odd spaces, and is not parsed and
// rebuilt as an address list.
TEST(MimeEntity, SetHeaderFieldStoresTheTextExactly) {
  MimeEntity mime;
  ASSERT_TRUE(mime.LoadMime(kRelatedMessage));
  mime.SetHeaderField("To", "\"Doe\" < >,\"x, y\" < b@example.com>");
  std::string to;
  ASSERT_TRUE(mime.GetHeaderField("To", to));
  EXPECT_EQ("\"Doe\" < >,\"x, y\" < b@example.com>", to);
  // The second To line is gone: the field reads as the one value set.
  const std::string whole = mime.GetMime();
  // First and last match coincide when no second To line exists; the leading line feed keeps the
  // search at line starts.
  EXPECT_EQ(whole.find("\nTo:"), whole.rfind("\nTo:"));

  mime.SetHeaderField("X-New", "a\r\nBcc: injected@example.com");
  const std::string text = mime.GetMime();
  // A line end inside a value would begin a new field, so CR and LF each become a space, which
  // gives the two spaces before Bcc. Loading the result again confirms that no Bcc field arose.
  EXPECT_NE(std::string::npos, text.find("X-New: a  Bcc: injected@example.com\r\n"));
  MimeEntity reread;
  ASSERT_TRUE(reread.LoadMime(text));
  std::string bcc;
  EXPECT_FALSE(reread.GetHeaderField("Bcc", bcc));
}

// A zero byte must survive both reading the body and writing the message; the lengths 7 and 5 keep
// the literals from ending at it.
TEST(MimeEntity, IsBinarySafe) {
  const std::string message = "Subject: nul\r\nContent-Type: application/octet-stream\r\n"
                              "Content-Transfer-Encoding: binary\r\n\r\n" +
                              std::string("ab\0cd\r\n", 7);
  MimeEntity mime;
  ASSERT_TRUE(mime.LoadMime(message));
  EXPECT_EQ(std::string("ab\0cd\r\n", 7), mime.GetEntireBody());
  EXPECT_NE(std::string::npos, mime.GetMime().find(std::string("ab\0cd", 5)));
}

TEST(MimeEntity, InputGMimeRejectsStillLoads) {
  for (const std::string& text : {std::string(), std::string("just a line of text"),
                                 std::string("\x01\x02\xff garbage\n\n")}) {
    MimeEntity mime;
    EXPECT_TRUE(mime.LoadMime(text)) << text;
    EXPECT_EQ(0u, mime.NumParts());
  }
}

// Without a LoadMime call there is no tree: edits do nothing, reads give empty results, and
// SetBody reports false.
TEST(MimeEntity, EmptyEntityIgnoresEverything) {
  MimeEntity mime;
  EXPECT_TRUE(mime.IsEmpty());
  mime.SetHeaderField("To", "x");
  mime.RemoveHeaderField("To");
  EXPECT_FALSE(mime.SetBody("x"));
  EXPECT_EQ("", mime.GetMime());
  EXPECT_EQ(0u, mime.NumHeaderFields());
  EXPECT_EQ("", mime.ContentType());
}

TEST(MimeEntity, SetBodyFromEncodedKeepsTheTransferEncoding) {
  MimeEntity mime;
  ASSERT_TRUE(mime.LoadMime("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                            "Content-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
                            "X-Apple-Content-Length: 8\r\n\r\n\r\n--b--\r\n"));
  MimeEntity leaf = mime.GetPart(0);
  // The argument is already encoded, so it is passed with the part's own transfer encoding. Its 8
  // base64 digits decode to the 6 bytes of %PDF-1, and the written message holds the same digits.
  ASSERT_TRUE(leaf.SetBodyFromEncoded(leaf.TransferEncoding(), "JVBERi0x\r\n"));
  EXPECT_EQ("%PDF-1", leaf.GetEntireBody());
  EXPECT_NE(std::string::npos, mime.GetMime().find("JVBERi0x"));
  // The root is a multipart, whose content is its parts, so it refuses a body.
  EXPECT_FALSE(mime.SetBodyFromEncoded("base64", "AAAA"));
}

}  // namespace
