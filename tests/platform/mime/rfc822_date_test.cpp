/*
 * Checks that date text becomes a UTC time plus a zone offset in minutes, and that such a pair, or
 * raw calendar fields, becomes mail date text again. Parsing and formatting meet in ParsedDate,
 * whose offset restores the local time that was read.
 */
#include "platform/mime/rfc822_date.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using platform::mime::FormatDateFields;
using platform::mime::FormatRfc822Date;
using platform::mime::LocalZoneText;
using platform::mime::ParsedDate;
using platform::mime::ParseRfc822Date;

TEST(Rfc822Date, ReadsTheFormsMailUses) {
  struct Case {
    const char* text;
    int64_t unixTime;
    int offsetMinutes;
  };
  // The offset is subtracted: 10:20:30 +0100 is 09:20:30 UTC. No zone counts as UTC, years 14, 70
  // and 101 mean 2014, 1970 and 2001, second 60 is read as 59, and fractions are dropped.
  const Case cases[] = {
      {"Tue, 14 Jan 2014 10:20:30 +0100", 1389691230, 60},
      {"14 Jan 2014 10:20:30 +0100", 1389691230, 60},
      {"tue,14 JAN 2014 10:20:30 +0100 (CET)", 1389691230, 60},
      {"14-Jan-2014 04:20:30 -0500", 1389691230, -300},
      {"Tue, 14 Jan 14 09:20:30 GMT", 1389691230, 0},
      {"14 Jan 2014 04:20:30 EST", 1389691230, -300},
      {"14 Jan 2014 09:20:30 Z", 1389691230, 0},
      {"14 Jan 2014 09:20:30", 1389691230, 0},
      {"14 Jan 2014 09:20", 1389691200, 0},
      {"Thu, 01 Jan 70 00:00:00 +0000", 0, 0},
      {"Sat, 31 Dec 1999 23:59:60 +0000", 946684799, 0},
      {"Mon, 1 Jan 101 00:00:00 +0000", 978307200, 0},
      {"2014-01-14T09:20:30Z", 1389691230, 0},
      {"2014-01-14T10:20:30.250+01:00", 1389691230, 60},
  };
  for (const Case& c : cases) {
    ParsedDate date;
    ASSERT_TRUE(ParseRfc822Date(c.text, date)) << c.text;
    EXPECT_EQ(c.unixTime, date.unixTime) << c.text;
    EXPECT_EQ(c.offsetMinutes, date.offsetMinutes) << c.text;
  }
}

TEST(Rfc822Date, RejectsTextWithoutDayMonthAndYear) {
  for (const char* text : {"", "garbage", "14 Jan", "Jan 2014", "10:20:30 +0100", "2014-13-01T00:00:00Z"}) {
    // Preset values show that a failed parse leaves the result untouched.
    ParsedDate date{42, 7};
    EXPECT_FALSE(ParseRfc822Date(text, date)) << text;
    EXPECT_EQ(42, date.unixTime);
    EXPECT_EQ(7, date.offsetMinutes);
  }
}

TEST(Rfc822Date, FormatsInTheZoneItWasRead) {
  EXPECT_EQ("Tue, 14 Jan 2014 10:20:30 +0100", FormatRfc822Date(ParsedDate{1389691230, 60}));
  // The offset -570 is 9 h 30 min back from 09:20:30, which crosses into the previous day.
  EXPECT_EQ("Mon, 13 Jan 2014 23:50:30 -0930", FormatRfc822Date(ParsedDate{1389691230, -570}));
  EXPECT_EQ("Wed, 31 Dec 1969 23:59:59 +0000", FormatRfc822Date(ParsedDate{-1, 0}));
}

TEST(Rfc822Date, WritesFieldsExactlyAsGiven) {
  // Zeroed fields are not normalised, hence day 00.
  std::tm fields{};
  EXPECT_EQ("Sun, 00 Jan 1900 00:00:00 GMT", FormatDateFields(fields, "GMT"));
  fields.tm_wday = 1;  // not the weekday of the date: written all the same
  fields.tm_mday = 14;
  fields.tm_year = 114;
  fields.tm_hour = 10;
  fields.tm_min = 20;
  fields.tm_sec = 30;
  EXPECT_EQ("Mon, 14 Jan 2014 10:20:30 est", FormatDateFields(fields, "est"));
  EXPECT_EQ("+0100", LocalZoneText(3600));
  EXPECT_EQ("-0430", LocalZoneText(-(4 * 3600 + 30 * 60)));
  // The argument is in seconds, and less than a minute counts as no offset.
  EXPECT_EQ("GMT", LocalZoneText(30));
  EXPECT_EQ("GMT", LocalZoneText(0));
}

}  // namespace
