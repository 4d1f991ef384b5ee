#pragma once

// The .emlx file, as Apple Mail stores one message:
//
//   <n>  LF | CR LF | CR    byte count of the message, decimal text; blanks
//                           around the number are ignored
//   <n bytes>               the message in MIME form (may hold NUL bytes)
//   <rest of the file>      XML property list:
//                             <plist><dict><key>flags</key><integer>..</integer>
//                             ... </dict></plist>
//                           bit 0 of "flags" set means the message was read
//
// A part that the message keeps only as a header (X-Apple-Content-Length)
// has its encoded body in "<id>.<part>.<part>....emlxpart" beside the file.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/sources/MessageLimits.h"

namespace TobrinxMIMEEngineCommon {

// The property list is read in pieces of this size ...
const std::size_t kTrailerChunkBytes = 1024;
// ... up to this cap; real ones are a few KiB, and a larger one counts as a
// property list without flags.
const std::size_t kMaxTrailerBytes = 4u << 20;

// The byte count of the first line: its leading decimal number after the
// blanks, 0 when there is none (or when it is negative, which means nothing).
// Saturates rather than overflows, so a count of many digits is just too large.
unsigned long long ParseEmlxByteCount(const std::vector<char>& firstLine);

// Whether the property list's "flags" value has bit 0 set. Any value size is
// handled (Apple Mail writes values above 2^32). False when the text is not a
// property list, has no "flags" key, or its value is not a number.
bool PropertyListMarksRead(const char* data, std::size_t size);

struct EmlxFileContents {
  std::string error;                // why the file or its message could not be read
                                    // ("Is a directory"); empty when it was read
  unsigned long long byteCount = 0; // as announced by the first line
  bool oversized = false;           // byteCount above kMaxMessageBytes; nothing more read
  std::string message;              // the message bytes, at most byteCount of them
  bool read = false;                // bit 0 of "flags"
};

// Reads one .emlx file (UTF-8 path). A file that cannot be opened, or whose
// count line or message cannot be read (a folder in its place, an I/O error),
// gives contents with `error` said and no message; a property list that
// cannot be read only loses the read flag.
EmlxFileContents ReadEmlxFile(const std::string& path);

// The message id of an .emlx file name: the name less its last two
// extensions, so "1234.emlx" and "1234.partial.emlx" both give "1234".
std::string EmlxMessageId(const std::string& fileName);

}  // namespace TobrinxMIMEEngineCommon
