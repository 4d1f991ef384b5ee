/*
 * Rebuilds a date text in up to four passes over its tokens, stopping once day, month and year are
 * all found in the same pass. Each later pass turns one more separator into blanks, so a joined
 * date falls apart into tokens. Weekday, time and zone stay as first found, so a "+0100" read in
 * the first pass keeps its sign when "+" becomes a blank. At the end a missing weekday is computed
 * and a missing zone comes from the local offset.
 */
#include "engine/sources/RepairDateHeader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/mime/rfc822_date.h"
#include "platform/mime/text_tokens.h"

namespace TobrinxMIMEEngineCommon {
namespace {

// The index in this table and in the month table is stored directly as tm_wday and tm_mon, so
// Sunday and January must come first.
const char* const kWeekdayNames[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Zone names copied unchanged into the output; no offsets are looked up.
const char* const kZoneNames[] = {
    "ADT",  "AST",   "BDT",  "BST",   "CDT",  "CEDT",  "CET", "CST",  "EDT",  "EST",
    "GDT",  "GMT",   "HDT",  "HST",   "MDT",  "MST",   "NDT", "NST",  "PDT",  "PST",
    "UT",   "YDT",   "YST",  "YW1",   "YW2",  "YW3",   "ZE10", "ZE10B", "ZE11", "ZE11B",
    "ZE12", "ZE12C", "ZE2",  "ZE3",   "ZE3B", "ZE4",   "ZE4B", "ZE5",  "ZE5B", "ZE5C",
    "ZE6",  "ZE6B",  "ZE7",  "ZE8",   "ZE9",  "ZE9B",  "ZW1", "ZW12", "ZW3",  "ZW9B"};

// Before passes 2, 3 and 4 these characters become blanks (cumulatively).
const char kPassSeparators[] = {'-', '/', '+'};
// One more than kPassSeparators has entries, as the first pass reads the text unchanged; the index
// pass - 1 must stay inside that array.
const int kPasses = 4;

bool SameIgnoringCase(const std::string& a, const char* b) {
  const size_t length = std::char_traits<char>::length(b);
  if (a.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

template <size_t N>
int IndexOf(const std::string& token, const char* const (&names)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (SameIgnoringCase(token, names[i])) return static_cast<int>(i);
  }
  return -1;
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool AllAsciiDigits(const std::string& token) {
  return !token.empty() && std::all_of(token.begin(), token.end(), IsAsciiDigit);
}

// The value of a digit run, held at a bound above every value the tests use.
long DigitValue(const std::string& token) {
  long value = 0;
  // Clamping after each digit, not at the end, keeps a run of any length from overflowing.
  for (char c : token) value = std::min(value * 10 + (c - '0'), 1000000L);
  return value;
}

// Accepts a sign with four digits, a single letter or a listed name. The digits are not
// range-checked, since the token is copied as text.
bool IsZoneToken(const std::string& token) {
  if (token.size() == 5) {
    return (token[0] == '+' || token[0] == '-') && AllAsciiDigits(token.substr(1));
  }
  if (token.size() == 1) return std::isalpha(static_cast<unsigned char>(token[0])) != 0;
  return IndexOf(token, kZoneNames) >= 0;
}

// Counts March as month 1 and January and February as months 11 and 12 of the year before, so a
// leap day ends its year. For 14 Jan 2014, a = 1, y = 2013 and n = 11; the sum 14 + 2013 + 503 -
// 20 + 5 + 28 = 2543 leaves 2 modulo 7, a Tuesday.
int ComputedWeekday(const std::tm& fields) {
  const int m = fields.tm_mon;
  const int a = (13 - m) / 12;
  const long y = fields.tm_year + 1900L - a;
  const long n = m + 12 * a - 1;
  return static_cast<int>((fields.tm_mday + y + y / 4 - y / 100 + y / 400 + (31 * n) / 12) % 7);
}

// Strips white space at both ends, then leading punctuation up to the first letter or digit;
// trailing punctuation stays.
std::string Trimmed(const std::string& value) {
  size_t first = 0;
  while (first < value.size() && std::isspace(static_cast<unsigned char>(value[first]))) ++first;
  size_t last = value.size();
  while (last > first && std::isspace(static_cast<unsigned char>(value[last - 1]))) --last;
  while (first < last && !std::isalnum(static_cast<unsigned char>(value[first]))) ++first;
  return value.substr(first, last - first);
}

// What the passes have found; weekday, time and zone carry over between
// passes, day, month and year are looked for afresh in each.
struct DateTokens {
  std::tm fields{};
  std::string zone;
  bool weekdayFound = false, timeFound = false, zoneFound = false;
  bool dayFound = false, monthFound = false, yearFound = false;

  // Position and length decide: the first number up to 31 is the day, a later one of two or four
  // digits the year. Other numbers are dropped.
  void TakeNumber(const std::string& token) {
    const long value = DigitValue(token);
    if (!dayFound && value <= 31) {
      fields.tm_mday = static_cast<int>(value);
      dayFound = true;
    } else if (!yearFound && token.size() == 2) {
      // tm_year counts from 1900, so "14" becomes 114 for 2014 and "75" stays 75 for 1975.
      fields.tm_year = static_cast<int>(value < 50 ? 100 + value : value);
      yearFound = true;
    } else if (!yearFound && token.size() == 4) {
      fields.tm_year = static_cast<int>(value - 1900);
      yearFound = true;
    }
  }

  // Weekday and month names match only in their three-letter form, so "Tuesday" is dropped and the
  // weekday computed instead.
  void TakeWord(const std::string& token) {
    if (!weekdayFound) {
      const int weekday = IndexOf(token, kWeekdayNames);
      if (weekday >= 0) {
        fields.tm_wday = weekday;
        weekdayFound = true;
        return;
      }
    }
    if (!monthFound) {
      const int month = IndexOf(token, kMonthNames);
      if (month >= 0) {
        fields.tm_mon = month;
        monthFound = true;
        return;
      }
    }
    if (!timeFound && TakeTime(token)) return;
    if (!zoneFound && IsZoneToken(token)) {
      zone = token;
      zoneFound = true;
    }
  }

  // hh:mm or hh:mm:ss by shape; parts that are not numbers read as 0.
  bool TakeTime(const std::string& token) {
    int hour = 0, minute = 0, second = 0;
    if (token.size() == 5 && token[2] == ':') {
      std::sscanf(token.c_str(), "%d:%d", &hour, &minute);
    } else if (token.size() == 8 && token[2] == ':' && token[5] == ':') {
      std::sscanf(token.c_str(), "%d:%d:%d", &hour, &minute, &second);
    } else {
      return false;
    }
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    timeFound = true;
    return true;
  }
};

}  // namespace

LocalOffsetFunction MachineLocalOffsetFunction() {
  return [](const std::tm& fields) { return platform::mime::MachineLocalOffset(fields); };
}

std::string RepairDateText(const std::string& value, const LocalOffsetFunction& localOffset) {
  std::string text = Trimmed(value);
  DateTokens found;
  for (int pass = 0; pass < kPasses; ++pass) {
    if (pass > 0) std::replace(text.begin(), text.end(), kPassSeparators[pass - 1], ' ');
    // Each pass rereads the text from its start. In "14 Jan/2015" the first pass finds only the
    // day; were dayFound kept, the pass that splits at "/" would take 14 for the year 2014.
    found.dayFound = found.monthFound = found.yearFound = false;
    for (const std::string& token : platform::mime::Tokenize(text, " ,")) {
      if (AllAsciiDigits(token)) found.TakeNumber(token);
      else found.TakeWord(token);
    }
    // weekdayFound stays false here, so a later pass that finds another date computes the weekday
    // again.
    if (!found.weekdayFound) found.fields.tm_wday = ComputedWeekday(found.fields);
    if (found.dayFound && found.monthFound && found.yearFound) break;
  }
  const std::string zone =
      found.zoneFound ? found.zone : platform::mime::LocalZoneText(localOffset(found.fields));
  return platform::mime::FormatDateFields(found.fields, zone);
}

}  // namespace TobrinxMIMEEngineCommon
