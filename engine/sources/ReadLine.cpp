#include "engine/sources/ReadLine.h"

#include <limits>
#include <streambuf>

namespace TobrinxMIMEEngineCommon {

bool ReadLineBounded(std::istream& in, std::vector<char>& line, std::size_t keep,
                     std::size_t& length) {
  typedef std::char_traits<char> traits;
  line.clear();
  length = 0;
  std::streambuf* buffer = in.rdbuf();
  if (!in.good() || buffer == nullptr) {
    in.setstate(std::ios::eofbit | std::ios::failbit);
    return false;
  }
  bool readAny = false;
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
      if (traits::eq_int_type(buffer->sgetc(), '\n')) buffer->sbumpc();
      return true;
    }
    if (length < keep) line.push_back(traits::to_char_type(c));
    ++length;
  }
}

bool ReadLine(std::istream& in, std::vector<char>& line) {
  std::size_t length = 0;
  return ReadLineBounded(in, line, std::numeric_limits<std::size_t>::max(), length);
}

}  // namespace TobrinxMIMEEngineCommon
