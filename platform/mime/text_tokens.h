#pragma once

#include <string>
#include <vector>

namespace platform {
namespace mime {

// Cuts a text into tokens at white space and at any of `delimiters`: text in
// double quotes stays together (quotes kept), each delimiter that is not
// white space comes out as a one-character token of its own, and no token
// is empty.
std::vector<std::string> Tokenize(const std::string& text, const std::string& delimiters);

}  // namespace mime
}  // namespace platform
