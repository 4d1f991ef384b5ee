#include <string>

#include <gtest/gtest.h>

#include "platform/mime/email.h"
#include "platform/mime/mime_entity.h"
#include "tests/support/email_description.h"

namespace {

using platform::mime::ByteData;
using platform::mime::Email;
using platform::mime::MimeEntity;

const std::string kMessage =
    "From: a@example.com\n"
    "Subject: round trip\n"
    "Content-Type: multipart/mixed; boundary=\"out\"\n"
    "\n"
    "This is a multi-part message.\n"
    "\n"
    "--out\n"
    "Content-Type: multipart/alternative; boundary=\"alt\"\n"
    "\n"
    "--alt\n"
    "Content-Type: text/plain\n"
    "\n"
    "text\n"
    "\n"
    "--alt\n"
    "Content-Type: text/html\n"
    "\n"
    "<p>html</p>\n"
    "--alt--\n"
    "\n"
    "--out\n"
    "Content-Type: text/plain; name=\"t.txt\"\n"
    "Content-Disposition: attachment; filename=\"t.txt\"\n"
    "\n"
    "kept\n"
    "as is\n"
    "--out\n"
    "Content-Type: message/rfc822\n"
    "\n"
    "Subject: inner\n"
    "\n"
    "inner body\n"
    "--out--\n"
    "epilogue\n";

// What the kit writes back is the message as it was read: line ends, the
// text between the parts, every content byte.
TEST(MimeWriter, WritesAnUnchangedMessageBackByteForByte) {
  for (const std::string& message : {kMessage, test_support::Crlf(kMessage)}) {
    MimeEntity mime;
    ASSERT_TRUE(mime.LoadMime(message));
    EXPECT_EQ(message, mime.GetMime());
    EXPECT_FALSE(mime.ContentReplaced());
  }
}

// Content replaced by decoded bytes is written in the part's transfer
// encoding (base64 for quoted-printable, whose round trip could change
// bytes) and reads back exactly.
TEST(MimeWriter, ReplacedContentReadsBackExactly) {
  const std::string bytes = std::string("line one\r\nline two=\r\n\0\xFF tail ", 27);
  for (const char* encoding : {"base64", "quoted-printable", "7bit", ""}) {
    SCOPED_TRACE(encoding);
    MimeEntity mime;
    ASSERT_TRUE(mime.LoadMime(test_support::Crlf(std::string("Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                                               "Content-Type: application/octet-stream; name=x.bin\n"
                                               "Content-Transfer-Encoding: ") +
                                   encoding + "\n\nold\n--b--\n")));
    ASSERT_TRUE(mime.GetPart(0).SetBody(bytes));
    EXPECT_TRUE(mime.ContentReplaced());
    Email email;
    ASSERT_TRUE(email.LoadFrom(mime));
    ByteData data;
    ASSERT_TRUE(email.GetAttachmentData(0, data));
    EXPECT_EQ(bytes, std::string(data.begin(), data.end()));
  }
}

// GMime reads an end boundary at the very end of the bytes with the CR of its
// line end left in the last part: the writer ends the message with a line end.
TEST(MimeWriter, EndsTheMessageAfterItsEndBoundary) {
  MimeEntity mime;
  ASSERT_TRUE(mime.LoadMime("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain; "
                            "name=a.txt\r\n\r\nabc\r\n--b--\r\n"));
  mime.SetHeaderField("Subject", "changed");
  Email email;
  ASSERT_TRUE(email.LoadMime(mime.GetMime()));
  ByteData data;
  ASSERT_TRUE(email.GetAttachmentData(0, data));
  EXPECT_EQ("abc", std::string(data.begin(), data.end()));
}

}  // namespace
