#include "platform/mime/file_bytes.h"

#include <fstream>
#include <iterator>

namespace platform {
namespace mime {

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (file.bad()) {
    bytes.clear();
    return false;
  }
  return true;
}

}  // namespace mime
}  // namespace platform
