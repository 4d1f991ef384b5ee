#include "platform/mime/file_bytes.h"

#include <fstream>
#include <iterator>

namespace platform {
namespace mime {

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  try {
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    // The file stream's buffer throws when the system's read fails (a folder
    // in the file's place, an I/O error).
    bytes.clear();
    return false;
  }
  if (file.bad()) {
    bytes.clear();
    return false;
  }
  return true;
}

}  // namespace mime
}  // namespace platform
