/*
 * Takes bytes straight from the stream's buffer, so that LF, CR LF and a lone CR can each end a
 * line, and sets the stream's state bits by hand.
 */
#include "engine/sources/ReadLine.h"

#include <streambuf>

namespace TobrinxMIMEEngineCommon {

bool ReadLine(std::istream& in, std::vector<char>& line) {
  typedef std::char_traits<char> traits;
  line.clear();
  std::streambuf* buffer = in.rdbuf();
  if (!in.good() || buffer == nullptr) {
    in.setstate(std::ios::eofbit | std::ios::failbit);
    return false;
  }
  bool readAny = false;
  try {
    for (;;) {
      const traits::int_type c = buffer->sbumpc();
      if (traits::eq_int_type(c, traits::eof())) {
        in.setstate(std::ios::eofbit);
        if (!readAny) in.setstate(std::ios::failbit);
        return readAny;
      }
      readAny = true;
      if (c == '\n') return true;
      if (c == '\r') {
        // The next byte is only peeked at: after a lone CR it belongs to the following line and
        // must stay in the buffer. "a\rb" gives "a", then "b".
        if (traits::eq_int_type(buffer->sgetc(), '\n')) buffer->sbumpc();
        return true;
      }
      line.push_back(traits::to_char_type(c));
    }
  } catch (...) {
    // A file stream's buffer throws when the system's read fails.
    if ((in.exceptions() & std::ios::badbit) == 0) {
      in.setstate(std::ios::badbit);
      return false;
    }
    try {
      in.setstate(std::ios::badbit);
    } catch (...) {
      // the stream's own exception; the buffer's says more
    }
    throw;
  }
}

}  // namespace TobrinxMIMEEngineCommon
