/*
 * Walks the text byte by byte, collecting a pending token that white space, a delimiter or the end
 * of the text closes.
 */
#include "platform/mime/text_tokens.h"

#include <cctype>

namespace platform {
namespace mime {

std::vector<std::string> Tokenize(const std::string& text, const std::string& delimiters) {
  std::vector<std::string> tokens;
  std::string current;
  bool quoted = false;
  auto flush = [&] {
    if (!current.empty()) tokens.push_back(current);
    current.clear();
  };
  for (char c : text) {
    // A quote toggles the state without ending the token, so a"b c"d is one token and an unclosed
    // quote runs to the end.
    if (c == '"') {
      quoted = !quoted;
      current += c;
      continue;
    }
    if (quoted) {
      current += c;
      continue;
    }
    const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
    if (blank || delimiters.find(c) != std::string::npos) {
      flush();
      if (!blank) tokens.push_back(std::string(1, c));
      continue;
    }
    current += c;
  }
  flush();
  return tokens;
}

}  // namespace mime
}  // namespace platform
