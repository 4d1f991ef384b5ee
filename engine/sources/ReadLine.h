#pragma once

#include <cstddef>
#include <istream>
#include <vector>

namespace TobrinxMIMEEngineCommon {

// Reads one line of an .emlx or mbox file. The line ends at LF, CR LF or a
// lone CR; `line` is cleared and receives the line without its end. False
// only when the stream was at its end before any byte was read (an empty line
// still answers true).
bool ReadLine(std::istream& in, std::vector<char>& line);

// The same, but keeps at most `keep` bytes of the line in `line` and passes
// over the rest; `length` receives the line's full length. Lets a reader walk
// an oversized message without holding it.
bool ReadLineBounded(std::istream& in, std::vector<char>& line, std::size_t keep,
                     std::size_t& length);

}  // namespace TobrinxMIMEEngineCommon
