/*
 * Checks the repair of messages in two layers: first the date text alone, then whole messages
 * parsed, repaired in place and inspected field by field. The local time zone is passed in as a
 * function, so the results do not depend on the machine. The message tests also look inside
 * attached messages, and some load the repaired text again as an e-mail to show that the rewritten
 * fields still mean the same.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/sources/RepairDateHeader.h"
#include "engine/sources/RepairMessage.h"
#include "platform/mime/email.h"
#include "platform/mime/mime_entity.h"

namespace {

using platform::mime::Email;
using platform::mime::MimeEntity;
using TobrinxMIMEEngineCommon::LocalOffsetFunction;
using TobrinxMIMEEngineCommon::RepairDateText;
using TobrinxMIMEEngineCommon::RepairMessage;

// A zone east of UTC by one hour, whatever the machine says.
const LocalOffsetFunction kPlusOneHour = [](const std::tm&) { return 3600L; };

TEST(RepairDateText, RebuildsEveryFormItRecognises) {
  struct Case {
    const char* value;
    const char* repaired;
  };
  // The table fixes several rules. A missing weekday is worked out, but a given one stays even
  // when it is wrong, as in "Mon, 14 Jan 2014". Two-digit years 50 and 99 fall in the 1900s, 14 in
  // the 2000s. A known zone name is kept as written, while a missing or unknown one gives way to
  // the local offset, here +0100. A time that cannot be read, such as "9:05" with its single hour
  // digit, becomes midnight.
  const Case cases[] = {
      {"Tue, 14 Jan 2014 10:20:30 +0100", "Tue, 14 Jan 2014 10:20:30 +0100"},
      {"14 Jan 2014 10:20:30 +0100", "Tue, 14 Jan 2014 10:20:30 +0100"},
      {"14-Jan-2014 10:20:30 -0500", "Tue, 14 Jan 2014 10:20:30 -0500"},
      {"2014/01/14 10:20", "Wed, 01 Jan 2014 10:20:00 +0100"},
      {"14 Jan 14", "Tue, 14 Jan 2014 00:00:00 +0100"},
      {"14 Jan 99", "Thu, 14 Jan 1999 00:00:00 +0100"},
      {"14 Jan 50", "Sat, 14 Jan 1950 00:00:00 +0100"},
      {"14 Jan 214", "Sun, 14 Jan 1900 00:00:00 +0100"},
      {"2014 Jan 14", "Tue, 14 Jan 2014 00:00:00 +0100"},
      {"Mon, 14 Jan 2014 10:20:30 EST", "Mon, 14 Jan 2014 10:20:30 EST"},
      {"14 Jan 2014 10:20:30 est", "Tue, 14 Jan 2014 10:20:30 est"},
      {"14 Jan 2014 10:20:30 Z", "Tue, 14 Jan 2014 10:20:30 Z"},
      {"14 Jan 2014 10:20:30 ZE10B", "Tue, 14 Jan 2014 10:20:30 +0100"},
      {"14 Jan 2014 9:05", "Tue, 14 Jan 2014 00:00:00 +0100"},
      {"nothing to see", "Sun, 00 Jan 1900 00:00:00 +0100"},
      {"  ,,(Tue, 14 Jan 2014 10:20:30 +0100)  ", "Tue, 14 Jan 2014 10:20:30 +0100"},
      {"14 JAN 2014 ab:cd", "Tue, 14 Jan 2014 00:00:00 +0100"},
      {"TUE 14 jan 2014 10:20", "Tue, 14 Jan 2014 10:20:00 +0100"},
      {"14 Jan 2014 10:20:30 +01:00", "Tue, 14 Jan 2014 10:20:30 +0100"},
      {"14 Jan 2014 99999999999999999999", "Tue, 14 Jan 2014 00:00:00 +0100"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.repaired, RepairDateText(c.value, kPlusOneHour)) << c.value;
  }
}

TEST(RepairDateText, WritesTheLocalOffsetOfTheFieldsOrGmt) {
  std::tm seen{};
  // Keeps the fields it is called with, so the test can see that the offset is asked for the
  // parsed date and not for the current time.
  const LocalOffsetFunction westAndRecord = [&seen](const std::tm& fields) {
    seen = fields;
    // 16,200 seconds west, four and a half hours, to cover both the minus sign and the minutes of
    // "-0430".
    return -(4 * 3600L + 30 * 60);
  };
  EXPECT_EQ("Tue, 14 Jan 2014 10:20:30 -0430", RepairDateText("14 Jan 2014 10:20:30", westAndRecord));
  // `tm_year` counts from 1900, so 114 is 2014.
  EXPECT_EQ(114, seen.tm_year);
  EXPECT_EQ(10, seen.tm_hour);
  // Less than a full minute, which is written as GMT and not as a zero offset.
  const LocalOffsetFunction utc = [](const std::tm&) { return 59L; };
  EXPECT_EQ("Tue, 14 Jan 2014 10:20:30 GMT", RepairDateText("14 Jan 2014 10:20:30", utc));
}

// Part 0 is a multipart/related of a page and its image, part 1 an attached message with a
// multipart/related of its own. The To field occurs twice and the image has two
// Content-Disposition fields, so a repair that handles just the first of each would show.
const std::string kMessage =
    "From: \"Doe, John\" <jd@example.com>\r\n"
    "To: =?utf-8?Q?M=C3=BCller=2C_Hans?= <hm@example.com>, ann@example.com (Ann)\r\n"
    "Subject: s\r\n"
    "To: \"Say \\\"hi\\\" \\\\o/\" <hi@example.com>, \"Nobody\" < >\r\n"
    "Cc: Undisclosed recipients\r\n"
    "Date: 14-Jan-2014 10:20:30 -0500\r\n"
    "Content-Type: multipart/mixed; boundary=outer\r\n"
    "\r\n"
    "--outer\r\n"
    "Content-Type: multipart/related; boundary=rel\r\n"
    "\r\n"
    "--rel\r\n"
    "Content-Type: text/html\r\n"
    "\r\n"
    "<img src=cid:img>\r\n"
    "--rel\r\n"
    "Content-Type: image/png\r\n"
    "Content-ID: <img>\r\n"
    "Content-Disposition: attachment; filename=x.png\r\n"
    "Content-Disposition: attachment\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "AAEC\r\n"
    "--rel--\r\n"
    "--outer\r\n"
    "Content-Type: message/rfc822\r\n"
    "Content-Disposition: attachment\r\n"
    "\r\n"
    "From: inner@example.com\r\n"
    "Date: 2014 Jan 14\r\n"
    "Content-Type: multipart/related; boundary=in\r\n"
    "\r\n"
    "--in\r\n"
    "Content-Type: text/html\r\n"
    "Content-Disposition: inline\r\n"
    "\r\n"
    "<p>inner</p>\r\n"
    "--in--\r\n"
    "--outer--\r\n";

TEST(RepairMessage, RewritesAddressesRelatedPartsDateAndAttachedMessages) {
  MimeEntity mime;
  ASSERT_TRUE(mime.LoadMime(kMessage));
  RepairMessage(mime, kPlusOneHour);

  std::string value;
  ASSERT_TRUE(mime.GetHeaderField("From", value));
  // The rewritten form has a blank after "<" and the name always in quotes, which keeps the comma
  // in "Doe, John" from splitting the address.
  EXPECT_EQ("\"Doe, John\" < jd@example.com>", value);
  ASSERT_TRUE(mime.GetHeaderField("To", value));
  // Both To fields end up in one value, in their order. The encoded name is decoded, the "(Ann)"
  // comment is dropped and leaves an empty name, and an entry without an address keeps its name
  // before "< >".
  EXPECT_EQ("\"M\xC3\xBCller, Hans\" < hm@example.com>,\"\" < ann@example.com>,"
            "\"Say \\\"hi\\\" \\\\o/\" < hi@example.com>,\"Nobody\" < >",
            value);
  ASSERT_TRUE(mime.GetHeaderField("Cc", value));
  EXPECT_EQ("\"Undisclosed recipients\" < >", value);
  ASSERT_TRUE(mime.GetHeaderField("Date", value));
  EXPECT_EQ("Tue, 14 Jan 2014 10:20:30 -0500", value);
  // The message had no Sender, and the repair must not add one.
  EXPECT_FALSE(mime.GetHeaderField("Sender", value));

  EXPECT_FALSE(mime.GetPart(0).GetPart(1).IsAttachment());
  MimeEntity attached;
  // The attached message is parsed anew from the part's body, which shows that its repair was
  // written back into the outer message.
  ASSERT_TRUE(attached.LoadMime(mime.GetPart(1).GetEntireBody()));
  ASSERT_TRUE(attached.GetHeaderField("From", value));
  EXPECT_EQ("\"\" < inner@example.com>", value);
  ASSERT_TRUE(attached.GetHeaderField("Date", value));
  EXPECT_EQ("Tue, 14 Jan 2014 00:00:00 +0100", value);
  std::string disposition;
  EXPECT_FALSE(attached.GetPart(0).GetHeaderField("Content-Disposition", disposition));

  // The rewritten lists read back as the same mailboxes.
  Email email;
  ASSERT_TRUE(email.LoadMime(mime.GetMime()));
  // Two addresses from each of the two To fields.
  ASSERT_EQ(4u, email.To().size());
  EXPECT_EQ("M\xC3\xBCller, Hans", email.To()[0].name);
  EXPECT_EQ("Say \"hi\" \\o/", email.To()[2].name);
  EXPECT_EQ("hi@example.com", email.To()[2].address);
  EXPECT_EQ("Nobody", email.To()[3].name);
  EXPECT_EQ("", email.To()[3].address);
  EXPECT_EQ("Doe, John", email.From().name);
  ASSERT_EQ(1u, email.Cc().size());
  // Without its disposition the image counts as a related item.
  EXPECT_EQ(1u, email.RelatedItems().size());
  EXPECT_EQ(1u, email.NumAttachedMessages());
}

// The related parts lose their Content-Disposition, but not the file name
// some mailers put only there.
TEST(RepairMessage, RelatedPartsKeepTheirFileNames) {
  struct Case {
    const char* fields;
    const char* filename;
  };
  // The name in Content-Type wins over the one in the disposition, which is used when there is no
  // other. The third case gives it in the percent-encoded form, and the last has none, so the name
  // stays empty.
  const Case cases[] = {
      {"Content-Type: image/gif\r\nContent-Disposition: inline; filename=\"a.gif\"\r\n", "a.gif"},
      {"Content-Type: image/gif; name=\"b.gif\"\r\nContent-Disposition: inline; filename=\"other.gif\"\r\n", "b.gif"},
      {"Content-Type: image/gif\r\nContent-Disposition: inline; filename*=utf-8''%C3%A9t%C3%A9.gif\r\n",
       "\xC3\xA9t\xC3\xA9.gif"},
      {"Content-Type: image/gif\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    MimeEntity mime;
    // The case's fields go straight in front of Content-ID, so each must end in CR LF.
    ASSERT_TRUE(mime.LoadMime(std::string("Subject: s\r\nContent-Type: multipart/related; boundary=r\r\n\r\n"
                                          "--r\r\nContent-Type: text/html\r\n\r\n<img src=cid:i>\r\n--r\r\n") +
                              c.fields + "Content-ID: <i>\r\n\r\nGIF\r\n--r--\r\n"));
    RepairMessage(mime, kPlusOneHour);
    std::string disposition;
    EXPECT_FALSE(mime.GetPart(1).GetHeaderField("Content-Disposition", disposition));
    Email email;
    ASSERT_TRUE(email.LoadFrom(mime));
    ASSERT_EQ(1u, email.RelatedItems().size());
    EXPECT_EQ(c.filename, email.RelatedItems()[0].filename);
  }
}

TEST(RepairMessage, LeavesAMissingOrEmptyDateAlone) {
  for (const char* header : {"", "Date: \r\n"}) {
    MimeEntity mime;
    ASSERT_TRUE(mime.LoadMime(std::string("To: a@b\r\n") + header + "Subject: x\r\n\r\nbody\r\n"));
    RepairMessage(mime, kPlusOneHour);
    std::string value;
    ASSERT_TRUE(mime.GetHeaderField("To", value));
    // Proves that the repair ran, so an untouched date is not just the result of nothing having
    // been done.
    EXPECT_EQ("\"\" < a@b>", value);
    const bool present = mime.GetHeaderField("Date", value);
    // True for the second header only: an absent Date must not be created, an empty one must not
    // be removed.
    EXPECT_EQ(header[0] != '\0', present);
    if (present) {
      // `value` still held the To text before the call, so an empty string here really comes from
      // the Date field.
      EXPECT_EQ("", value);
    }
  }
}

TEST(RepairMessage, StopsDescendingAtTheDepthLimit) {
  // Attached messages nested far deeper than the limit.
  const int levels = TobrinxMIMEEngineCommon::kMaxRepairDepth + 8;
  std::string message = "From: bottom@example.com\r\n\r\nbottom\r\n";
  // Builds from the inside out: each round wraps the message so far, so the highest number is the
  // outermost level.
  for (int i = 0; i < levels; ++i) {
    message = "From: level" + std::to_string(i) + "@example.com\r\n"
              "Content-Type: message/rfc822\r\nContent-Disposition: attachment\r\n\r\n" + message;
  }
  MimeEntity mime;
  ASSERT_TRUE(mime.LoadMime(message));
  RepairMessage(mime, kPlusOneHour);
  const std::string text = mime.GetMime();
  // The outermost level lies within the limit and is rewritten; the innermost keeps its address in
  // the original form, without the empty quoted name.
  EXPECT_NE(std::string::npos, text.find("From: \"\" < level" + std::to_string(levels - 1) + "@example.com>"));
  EXPECT_NE(std::string::npos, text.find("From: bottom@example.com"));
}

}  // namespace
