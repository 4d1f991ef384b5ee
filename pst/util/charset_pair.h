#pragma once

#include <string>
#include <utility>

namespace pstlib {

// The two ICU converter names of a conversion, source then target. A PST
// store may share one as the charset of its 8-bit (PT_STRING8) strings.
struct charset_pair {
  charset_pair() = default;
  charset_pair(std::string source_name, std::string target_name)
      : source(std::move(source_name)), target(std::move(target_name)) {}

  std::string source;  // charset the bytes are in
  std::string target;  // charset the bytes are converted into
};

}  // namespace pstlib
