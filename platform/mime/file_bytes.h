#pragma once

#include <string>

namespace platform {
namespace mime {

// Reads a whole file (path in UTF-8) into `bytes`; false when it cannot be
// opened or read, and `bytes` is then empty.
bool ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace mime
}  // namespace platform
