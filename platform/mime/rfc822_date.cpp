/*
 * Turns date text into a UTC second count plus a zone offset, and turns such a pair back into
 * text. Reading tries the ISO form first; other text is cut into tokens, and each token is claimed
 * by its shape as day, year, month, time or zone, so order matters little. Both readers fill plain
 * local variables and write the result only once everything needed has been found. Day counts and
 * calendar dates are converted by integer arithmetic here, so the machine's time zone plays no
 * part, except in the one function that asks for the local offset.
 */
#include "platform/mime/rfc822_date.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <vector>

namespace platform {
namespace mime {
namespace {

// Sunday first, so that tm_wday indexes it directly.
const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Used for both reading and writing; the index is zero-based like tm_mon, while the day arithmetic
// wants 1 to 12.
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct ZoneName {
  const char* name;
  int offsetMinutes;
};
// RFC 5322 4.3 obsolete zones, plus UTC.
const ZoneName kZones[] = {{"UT", 0},       {"UTC", 0},      {"GMT", 0},      {"Z", 0},
                           {"EST", -5 * 60}, {"EDT", -4 * 60}, {"CST", -6 * 60}, {"CDT", -5 * 60},
                           {"MST", -7 * 60}, {"MDT", -6 * 60}, {"PST", -8 * 60}, {"PDT", -7 * 60}};

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    // The cast matters: isdigit is undefined for negative char values, which bytes above 0x7F can
    // be.
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool AllLetters(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Days from 1970-01-01 to a Gregorian date (month 1..12).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last. 1970-01-01 becomes year 1969, era
  // 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, with the same March-based year; the last step moves January and
// February back into the following calendar year.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  // Rounds towards minus infinity, so doe stays within 0 to 146096 for days before the first era
  // too.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> tokens;
  std::string current;
  int depth = 0;
  auto flush = [&] {
    if (!current.empty()) tokens.push_back(current);
    current.clear();
  };
  for (char c : text) {
    // Comments nest, so a depth is kept; an opening parenthesis also ends the token before it.
    if (c == '(') { flush(); ++depth; continue; }
    if (c == ')') { if (depth > 0) --depth; continue; }
    if (depth > 0) continue;
    if (std::isspace(static_cast<unsigned char>(c)) || c == ',') { flush(); continue; }
    // A dash inside a token separates day, month and year ("14-Jan-2014");
    // one that starts a token is the sign of a zone.
    if (c == '-' && !current.empty()) { flush(); continue; }
    current += c;
  }
  flush();
  return tokens;
}

bool ReadTime(const std::string& token, int& hour, int& minute, int& second) {
  int h = 0, m = 0, s = 0;
  char tail = 0;
  const int read = std::sscanf(token.c_str(), "%d:%d:%d%c", &h, &m, &s, &tail);
  if (read < 2) return false;
  if (read < 3) s = 0;
  // Second 60 is let through for leap seconds and stored as 59 below, since the second count has
  // no place for it.
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 60) return false;
  hour = h;
  minute = m;
  second = s == 60 ? 59 : s;
  return true;
}

bool ReadZone(const std::string& token, int& offsetMinutes) {
  if ((token[0] == '+' || token[0] == '-') && token.size() == 5 && AllDigits(token.substr(1))) {
    const int value = std::atoi(token.c_str() + 1);
    // The digits are hhmm, not a number of minutes: "-0330" gives 330, then 3 * 60 + 30 = 210,
    // then -210.
    const int minutes = (value / 100) * 60 + value % 100;
    offsetMinutes = token[0] == '-' ? -minutes : minutes;
    return true;
  }
  for (const ZoneName& zone : kZones) {
    if (strcasecmp(zone.name, token.c_str()) == 0) {
      offsetMinutes = zone.offsetMinutes;
      return true;
    }
  }
  // Reached only after the table, so longer names and "Z" have already been matched.
  if (token.size() == 1 && std::isalpha(static_cast<unsigned char>(token[0]))) {
    offsetMinutes = 0;
    return true;
  }
  return false;
}

int MonthIndex(const std::string& token) {
  if (token.size() < 3 || !AllLetters(token)) return -1;
  for (int i = 0; i < 12; ++i) {
    // Three letters decide, so "January" and "Sept" are accepted as well.
    if (strncasecmp(kMonths[i], token.c_str(), 3) == 0) return i;
  }
  return -1;
}

// 2014-01-14T10:20:30[.fff][Z|+01:00]
bool ParseIso(const std::string& text, ParsedDate& out) {
  int y, mo, d, h = 0, mi = 0, s = 0;
  int used = 0;
  // Requiring ten characters rejects short fields such as "2014-1-14", which sscanf alone would
  // take.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) != 3 || used != 10) return false;
  const char* rest = text.c_str() + used;
  if (*rest == 'T' || *rest == 't' || *rest == ' ') {
    int more = 0;
    if (std::sscanf(rest + 1, "%2d:%2d:%2d%n", &h, &mi, &s, &more) != 3) return false;
    rest += 1 + more;
    if (*rest == '.') {
      ++rest;
      while (std::isdigit(static_cast<unsigned char>(*rest))) ++rest;
    }
  }
  int offset = 0;
  if (*rest == '+' || *rest == '-') {
    int oh = 0, om = 0;
    if (std::sscanf(rest + 1, "%2d:%2d", &oh, &om) != 2) return false;
    offset = (oh * 60 + om) * (*rest == '-' ? -1 : 1);
  } else if (*rest != 'Z' && *rest != 'z' && *rest != '\0') {
    return false;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return false;
  // Local time minus the offset gives UTC: 10:20:30+01:00 becomes 09:20:30.
  out.unixTime = DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + (s == 60 ? 59 : s) -
                 static_cast<int64_t>(offset) * 60;
  out.offsetMinutes = offset;
  return true;
}

}  // namespace

bool ParseRfc822Date(const std::string& text, ParsedDate& out) {
  // Must come first: Tokens would split an ISO date at its dashes and leave no month name to find.
  if (ParseIso(text, out)) return true;
  int day = -1, month = -1, year = -1;
  int hour = 0, minute = 0, second = 0;
  bool timeFound = false, zoneFound = false;
  int offset = 0;
  for (const std::string& token : Tokens(text)) {
    if (AllDigits(token)) {
      const long value = std::atol(token.c_str());
      // The first fitting number is the day, so in "14 Jan 14" the second 14 falls through to the
      // year.
      if (day < 0 && token.size() <= 2 && value >= 1 && value <= 31) {
        day = static_cast<int>(value);
      } else if (year < 0 && token.size() <= 4) {
        // Short years: 49 becomes 2049, 50 becomes 1950, and 114 becomes 2014.
        if (token.size() == 4) year = static_cast<int>(value);
        else if (token.size() == 3) year = static_cast<int>(1900 + value);
        else year = static_cast<int>(value < 50 ? 2000 + value : 1900 + value);
      }
      continue;
    }
    if (month < 0) {
      const int index = MonthIndex(token);
      if (index >= 0) { month = index; continue; }
    }
    if (!timeFound && token.find(':') != std::string::npos) {
      timeFound = ReadTime(token, hour, minute, second);
      if (timeFound) continue;
    }
    if (!zoneFound && ReadZone(token, offset)) {
      zoneFound = true;
      continue;
    }
  }
  // Time and zone may be missing; they then count as midnight and +0000.
  if (day < 0 || month < 0 || year < 0) return false;
  out.unixTime = DaysFromCivil(year, month + 1, day) * 86400 + hour * 3600 + minute * 60 + second -
                 static_cast<int64_t>(offset) * 60;
  out.offsetMinutes = offset;
  return true;
}

std::string FormatRfc822Date(const ParsedDate& date) {
  const int64_t local = date.unixTime + static_cast<int64_t>(date.offsetMinutes) * 60;
  int64_t days = local / 86400;
  int64_t secs = local % 86400;
  // Division truncates towards zero, so times before 1970 need a borrow: -1 becomes day -1, second
  // 86399, that is 23:59:59 on 31 December 1969.
  if (secs < 0) { secs += 86400; --days; }
  int64_t year;
  unsigned month, day;
  CivilFromDays(days, year, month, day);
  std::tm fields{};
  fields.tm_year = static_cast<int>(year - 1900);
  fields.tm_mon = static_cast<int>(month) - 1;
  fields.tm_mday = static_cast<int>(day);
  fields.tm_hour = static_cast<int>(secs / 3600);
  fields.tm_min = static_cast<int>(secs / 60 % 60);
  fields.tm_sec = static_cast<int>(secs % 60);
  // Adding 11 (Thursday's 4 plus 7) keeps the sum positive for negative days: day -1 gives 10 % 7
  // = 3, Wednesday.
  fields.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  const int magnitude = std::abs(date.offsetMinutes);
  char zone[8];
  std::snprintf(zone, sizeof zone, "%c%02d%02d", date.offsetMinutes < 0 ? '-' : '+',
                magnitude / 60 % 100, magnitude % 60);
  return FormatDateFields(fields, zone);
}

std::string FormatDateFields(const std::tm& fields, const std::string& zone) {
  char text[96];
  // The remainder of a negative number is negative, hence the second step: weekday -1 becomes 6,
  // "Sat". A month of 12 prints "Jan" without advancing the year.
  std::snprintf(text, sizeof text, "%s, %02d %s %d %02d:%02d:%02d", kWeekdays[((fields.tm_wday % 7) + 7) % 7],
                fields.tm_mday, kMonths[((fields.tm_mon % 12) + 12) % 12], fields.tm_year + 1900,
                fields.tm_hour, fields.tm_min, fields.tm_sec);
  return std::string(text) + " " + zone;
}

std::string LocalZoneText(long offsetSeconds) {
  // Truncation makes offsets from -59 to 59 seconds zero; 19800 gives 330 minutes, written
  // "+0530".
  const long minutes = offsetSeconds / 60;
  if (minutes == 0) return "GMT";
  const long magnitude = minutes < 0 ? -minutes : minutes;
  char text[16];
  std::snprintf(text, sizeof text, "%c%02ld%02ld", minutes < 0 ? '-' : '+', magnitude / 60 % 100,
                magnitude % 60);
  return text;
}

long MachineLocalOffset(const std::tm& localFields) {
  // mktime normalises the fields it is given, so it works on a copy; -1 in tm_isdst makes it
  // determine daylight saving itself.
  std::tm copy = localFields;
  copy.tm_isdst = -1;
  const std::time_t instant = std::mktime(&copy);
  // A time mktime cannot represent yields offset 0.
  if (instant == static_cast<std::time_t>(-1)) return 0;
  std::tm local{};
  localtime_r(&instant, &local);
  return local.tm_gmtoff;
}

}  // namespace mime
}  // namespace platform
