#pragma once

// Dates as RFC 5322 (3.3) writes them, read and written by the kit itself:
// GMime's parser rejects forms that mail in the wild uses, and the message
// repair needs a writer that puts fields down exactly as given.
//
// Read: "[Tue,] 14 Jan 2014 10:20[:30] +0100", with any case, comments,
// extra blanks or commas, dashes between day, month and year, two- and
// three-digit years (RFC 5322 4.3), the obsolete zone names (military
// letters count as +0000, as RFC 5322 4.3 advises), a missing zone (+0000),
// and ISO 8601 "2014-01-14T10:20:30Z".

#include <cstdint>
#include <ctime>
#include <string>

namespace platform {
namespace mime {

struct ParsedDate {
  int64_t unixTime = 0;    // seconds since 1970-01-01 UTC
  int offsetMinutes = 0;   // the zone the text was written in, east of UTC
};

// False when no day, month and year can be read; `out` is then unchanged.
bool ParseRfc822Date(const std::string& text, ParsedDate& out);

// "Tue, 14 Jan 2014 10:20:30 +0100" for a time in a zone.
std::string FormatRfc822Date(const ParsedDate& date);

// Writes broken-down fields as they are, never normalised: the weekday
// (tm_wday), two-digit day (tm_mday, 0 written as "00"), month (tm_mon), full
// year (tm_year + 1900), time, then a blank and `zone`. Fields out of range
// for the name tables are taken modulo 7 and 12.
std::string FormatDateFields(const std::tm& fields, const std::string& zone);

// The zone text of a local offset in seconds east of UTC: a sign and four
// digits (hhmm), or "GMT" when the offset is under a minute.
std::string LocalZoneText(long offsetSeconds);

// The machine's local offset, in seconds east of UTC, at a local time given
// as fields (its daylight-saving rules decide).
long MachineLocalOffset(const std::tm& localFields);

}  // namespace mime
}  // namespace platform
