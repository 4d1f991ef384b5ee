#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mime/email.h"
#include "tests/support/email_description.h"

namespace {

using platform::mime::ByteData;
using platform::mime::Email;

// Bodies and attachments as "plain:<text>", "html:<text>" and
// "<file name>:<bytes>", in order.
std::vector<std::string> Contents(const Email& email) {
  std::vector<std::string> out;
  std::string text;
  if (email.GetPlainTextBody(text)) out.push_back("plain:" + text);
  if (email.GetHtmlBody(text)) out.push_back("html:" + text);
  for (size_t i = 0; i < email.Attachments().size(); ++i) {
    ByteData data;
    email.GetAttachmentData(i, data);
    out.push_back(email.Attachments()[i].filename + ":" + std::string(data.begin(), data.end()));
  }
  return out;
}

// A part's header block ends at the first line that is neither a header field
// nor a continuation; every byte of the body stays.
TEST(MultipartFraming, PartHeaderBlocksEndWhereTheBodyBegins) {
  struct Case {
    const char* name;
    std::string message;  // LF line ends; each case also runs with CR LF
    std::vector<std::string> contents;
  };
  const std::string head = "Subject: s\nContent-Type: multipart/mixed; boundary=\"b\"\n\n";
  const Case cases[] = {
      {"one long base64 line",
       head + "--b\nContent-Type: application/octet-stream; name=a.bin\nContent-Transfer-Encoding: base64\n"
              "SGVsbG8sIHdvcmxkIQ==\n--b--\n",
       {"a.bin:Hello, world!"}},
      {"wrapped base64 lines",
       head + "--b\nContent-Type: application/octet-stream; name=a.bin\nContent-Transfer-Encoding: base64\n"
              "SGVs\nbG8s\nIHdv\ncmxkIQ==\n--b--\n",
       {"a.bin:Hello, world!"}},
      {"a folded field before the body",
       head + "--b\nContent-Type: text/plain;\n name=\"n.txt\"\nsome text\n--b--\n", {"n.txt:some text"}},
      {"no header at all", head + "--b\nhello\n--b--\n", {"plain:hello"}},
      {"an empty part ended by the next boundary",
       head + "--b\nContent-Type: text/plain\n--b\nContent-Type: text/plain; name=x.txt\n\nx\n--b--\n",
       {"plain:", "x.txt:x"}},
      {"a nested multipart",
       head + "--b\nContent-Type: multipart/mixed; boundary=\"in\"\n\n--in\n"
              "Content-Type: application/octet-stream; name=i.bin\nContent-Transfer-Encoding: base64\n"
              "aW5uZXI=\n--in--\n--b--\n",
       {"i.bin:inner"}},
      {"a field-like body line is a field",
       head + "--b\nContent-Type: text/plain; name=f.txt\nNote: taken as a field\nthe body\n--b--\n",
       {"f.txt:the body"}},
      {"a stray line in the message's own header block",
       "Subject: s\nnot a field\nContent-Type: text/plain\n\nbody\n", {"plain:body\n"}},
  };
  for (const Case& c : cases) {
    for (bool crlf : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (crlf ? " (CR LF)" : " (LF)"));
      Email email;
      ASSERT_TRUE(email.LoadMime(crlf ? test_support::Crlf(c.message) : c.message));
      std::vector<std::string> expected = c.contents;
      if (crlf) {
        for (std::string& content : expected) content = test_support::Crlf(content);
      }
      EXPECT_EQ(expected, Contents(email));
    }
  }
}

// The line end before a boundary line belongs to the boundary, whichever
// kind it is and whichever kind ends the boundary line: a content keeps
// every byte before it, and no CR of it.
TEST(MultipartFraming, TheLineEndBeforeABoundaryLineIsNoContent) {
  struct Case {
    const char* name;
    std::string content;   // the part's bytes up to its boundary line
    std::string boundary;  // the end boundary line as it ends: "--b--" and this
    std::string expected;
  };
  const Case cases[] = {
      {"LF before a boundary line of CR LF", "one\ntwo\n", "\r\n", "one\ntwo"},
      {"CR LF before a boundary line of LF", "one\r\ntwo\r\n", "\n", "one\r\ntwo"},
      {"CR LF before an end boundary closing the bytes", "one\r\ntwo\r\n", "", "one\r\ntwo"},
      {"CR LF before a boundary line with blanks and LF", "two\r\n", "  \n", "two"},
      {"LF before a boundary line with blanks and CR LF", "two\n", " \t\r\n", "two"},
      {"an empty line kept before a boundary line of CR LF", "two\n\n", "\r\n", "two\n"},
      {"both LF", "one\ntwo\n", "\n", "one\ntwo"},
      {"both CR LF", "one\r\ntwo\r\n", "\r\n", "one\r\ntwo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = "Subject: s\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\n"
                                "Content-Type: text/plain; name=a.txt\n\n" + c.content + "--b\r\n"
                                "Content-Type: text/plain; name=z.txt\n\n" + c.content + "--b--" + c.boundary;
    Email email;
    ASSERT_TRUE(email.LoadMime(message));
    const std::vector<std::string> expected = {"a.txt:" + c.expected, "z.txt:" + c.expected};
    EXPECT_EQ(expected, Contents(email));
  }
}

// An attached multipart message ends with its end boundary: the line end
// after it belongs to the enclosing boundary. Its last part keeps no CR.
TEST(MultipartFraming, AnAttachedMultipartEndsWithItsLastPart) {
  const std::string message = test_support::Crlf(
      "Subject: outer\nContent-Type: multipart/mixed; boundary=\"out\"\n\n--out\nContent-Type: text/plain\n\n"
      "outer\n--out\nContent-Type: message/rfc822\n\nSubject: inner\n"
      "Content-Type: multipart/mixed; boundary=\"in\"\n\n--in\nContent-Type: text/plain\n\ninner body\n"
      "--in\nContent-Type: text/plain; name=last.txt\n\nlast line\n--in--\n--out--\n");
  Email email;
  ASSERT_TRUE(email.LoadMime(message));
  ASSERT_EQ(email.NumAttachedMessages(), 1u);
  const std::unique_ptr<Email> inner = email.GetAttachedMessage(0);
  ASSERT_TRUE(inner);
  const std::vector<std::string> expected = {"plain:inner body", "last.txt:last line"};
  EXPECT_EQ(expected, Contents(*inner));
}

}  // namespace
