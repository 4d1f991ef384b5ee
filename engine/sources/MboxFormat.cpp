/*
 * Recognises mbox separator lines, adds or removes the ">" that keeps body lines from being taken
 * for one, and builds dated separator lines. The two body writers mirror each other in quoting,
 * both resting on IsQuotedSeparator, but not in line ends: one splits at LF alone and writes CR
 * LF, the other splits at CR, LF or both and writes LF.
 */
#include "engine/sources/MboxFormat.h"

#include <cstring>

#include <unicode/smpdtfmt.h>
#include <unicode/ustring.h>

#include "engine/sources/ReadLine.h"

namespace TobrinxMIMEEngineCommon {
namespace {

const char kSeparatorDatePattern[] = "EEE MMM dd HH':'mm':'ss yyyy";
// UTF-16 units of the formatted date that are kept.
const int32_t kMaxDateUnits = 32;

bool IsQuotedSeparator(const char* line, std::size_t length) {
  std::size_t quotes = 0;
  while (quotes < length && line[quotes] == '>') ++quotes;
  // ">>From x" gives quotes = 2 and matches; a plain "From x" has none and does not.
  return quotes > 0 && IsMboxSeparator(line + quotes, length - quotes);
}

}  // namespace

bool IsMboxSeparator(const char* line, std::size_t length) {
  return length >= kMboxSeparatorLength && std::memcmp(line, kMboxSeparator, kMboxSeparatorLength) == 0;
}

bool ReadMboxLine(std::istream& in, std::vector<char>& line) {
  if (!ReadLine(in, line)) return false;
  return !IsMboxSeparator(line.data(), line.size());
}

void WriteMboxBodyCrlf(const char* begin, const char* end, std::ostream& out) {
  while (begin < end) {
    // Only LF is looked for, so a CR before it would count as part of the line and be written
    // ahead of the added CR LF.
    const char* lineEnd = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
    if (lineEnd == nullptr) lineEnd = end;
    const char* start = begin;
    // One level goes: ">>From " is written as ">From ", which undoes what WriteMboxQuotedBody
    // added.
    if (IsQuotedSeparator(start, static_cast<std::size_t>(lineEnd - start))) ++start;
    out.write(start, lineEnd - start);
    out.write("\r\n", 2);
    begin = lineEnd == end ? end : lineEnd + 1;
  }
}

void WriteMboxQuotedBody(const char* begin, const char* end, std::ostream& out) {
  while (begin < end) {
    const char* lineEnd = begin;
    while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r') ++lineEnd;
    const std::size_t length = static_cast<std::size_t>(lineEnd - begin);
    if (IsMboxSeparator(begin, length) || IsQuotedSeparator(begin, length)) out.put('>');
    out.write(begin, lineEnd - begin);
    out.put('\n');
    const bool crlf = lineEnd + 1 < end && lineEnd[0] == '\r' && lineEnd[1] == '\n';
    // In "a\r\nb" the CR ends the line and the step is 2, or the LF would count as another, empty
    // line; a lone CR or LF steps by 1.
    begin = lineEnd == end ? end : lineEnd + (crlf ? 2 : 1);
  }
}

void FormatMboxDate(std::time_t unixTime, char* buffer) {
  buffer[0] = '\0';
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat format(icu::UnicodeString(kSeparatorDatePattern, -1, US_INV), status);
  if (U_FAILURE(status)) return;
  icu::UnicodeString text;
  format.format(static_cast<UDate>(unixTime) * 1000.0, text);
  UChar units[kMaxDateUnits];
  const int32_t length = text.length() < kMaxDateUnits ? text.length() : kMaxDateUnits;
  text.extract(0, length, units);
  int32_t written = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(buffer, static_cast<int32_t>(kMboxDateBufferSize) - 1, &written, units, length, &status);
  // On a failed conversion `written` need not be the number of bytes stored, so it falls back to 0
  // and the buffer holds an empty string.
  if (U_FAILURE(status) || written >= static_cast<int32_t>(kMboxDateBufferSize)) written = 0;
  buffer[written] = '\0';
}

std::string MboxSeparatorLine(std::time_t messageTime) {
  char date[kMboxDateBufferSize];
  FormatMboxDate(messageTime != 0 ? messageTime : std::time(nullptr), date);
  return std::string("From - ") + date;
}

}  // namespace TobrinxMIMEEngineCommon
