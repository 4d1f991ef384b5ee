#pragma once

#include <istream>
#include <vector>

namespace TobrinxMIMEEngineCommon {

// Reads one line of an .emlx or mbox file. The line ends at LF, CR LF or a
// lone CR; `line` is cleared and receives the line without its end. False
// when the stream was at its end before any byte was read (an empty line
// still answers true), and on a read error, which sets badbit; as with the
// stream's own reads, the error's exception is passed on when the stream's
// exception mask holds badbit.
bool ReadLine(std::istream& in, std::vector<char>& line);

}  // namespace TobrinxMIMEEngineCommon
