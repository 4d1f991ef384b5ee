#pragma once

#include <istream>
#include <vector>

namespace TobrinxMIMEEngineCommon {

// Reads one line of an .emlx or mbox file. The line ends at LF, CR LF or a
// lone CR; `line` is cleared and receives the line without its end. False
// only when the stream was at its end before any byte was read (an empty line
// still answers true).
bool ReadLine(std::istream& in, std::vector<char>& line);

}  // namespace TobrinxMIMEEngineCommon
