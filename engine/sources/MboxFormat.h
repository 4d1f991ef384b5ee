#pragma once

// The mbox file as read here: a byte stream of lines, each ended by LF,
// CR LF or a lone CR. A line whose first five bytes are "From " (exactly,
// case-sensitive) is a separator: it ends the message before it and is itself
// discarded; the first line of the file is always taken as a separator. Body
// lines that begin with one or more ">" followed by "From " carry one ">" of
// quoting.
//
//   From - Tue Jan 14 10:20:30 2014      separator
//   <header lines> <empty line> <body lines>
//   >From the body, quoted
//   From - ...                           next separator

#include <cstddef>
#include <ctime>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace TobrinxMIMEEngineCommon {

const char kMboxSeparator[] = "From ";
const std::size_t kMboxSeparatorLength = sizeof kMboxSeparator - 1;
// The caller's buffer of FormatMboxDate.
const std::size_t kMboxDateBufferSize = 256;

// True when the line is a separator line.
bool IsMboxSeparator(const char* line, std::size_t length);

// Reads one line (ReadLine). False at the end of the stream and also when the
// line read is a separator (the line is still in `line`).
bool ReadMboxLine(std::istream& in, std::vector<char>& line);

// Writes the message bytes (lines ended by LF; a last piece without LF is a
// line too) with CR LF line ends, removing one ">" from every line that is one
// or more ">" followed by "From ".
void WriteMboxBodyCrlf(const char* begin, const char* end, std::ostream& out);

// Writes MIME bytes as the body of an mbox entry: every line end (CR LF,
// lone CR, lone LF) becomes LF, and ">" is put before every line that is
// zero or more ">" followed by "From ".
void WriteMboxQuotedBody(const char* begin, const char* end, std::ostream& out);

// The separator date of a Unix time, "EEE MMM dd HH:mm:ss yyyy" in the
// default locale and time zone (e.g. "Tue Jan 14 10:20:30 2014"), as UTF-8
// text ended by a zero byte in the caller's buffer of kMboxDateBufferSize.
void FormatMboxDate(std::time_t unixTime, char* buffer);

// A separator line without its line end: "From - " and FormatMboxDate of
// the message's time, or of the current time when that is 0.
std::string MboxSeparatorLine(std::time_t messageTime);

}  // namespace TobrinxMIMEEngineCommon
