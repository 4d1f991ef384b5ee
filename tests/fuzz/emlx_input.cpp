/*
 * Cuts one fuzz input into an .emlx file and its part files: the bytes before the first marker go
 * to 1234.emlx, then the loop takes a name line and a body that runs to the next marker or the
 * end. Find works on byte ranges, since the input may contain NUL bytes.
 */
#include "tests/fuzz/emlx_input.h"

#include <cstring>

#include "tests/fuzz/fuzz_scratch.h"

namespace fuzz {
namespace {

// A name line's own newline cannot also begin the next marker: in "\n@@part 1\n@@part 2\n" the
// second "@@part" is body text of part 1.
const char kPartMarker[] = "\n@@part ";
const std::size_t kMaxPartNameLength = 32;

// The limit applies to the characters kept, not to those read; slashes are dropped, so a name
// cannot point into another folder.
std::string PartSuffix(const char* begin, const char* end) {
  std::string suffix;
  for (const char* c = begin; c < end && suffix.size() < kMaxPartNameLength; ++c)
    if ((*c >= '0' && *c <= '9') || *c == '.') suffix += *c;
  return suffix;
}

const char* Find(const char* begin, const char* end, const char* needle) {
  const std::size_t length = std::strlen(needle);
  for (const char* at = begin; at + length <= end; ++at) {
    at = static_cast<const char*>(std::memchr(at, needle[0], static_cast<std::size_t>(end - at)));
    if (at == nullptr || at + length > end) return nullptr;
    if (std::memcmp(at, needle, length) == 0) return at;
  }
  return nullptr;
}

}  // namespace

std::string WriteEmlxInput(const std::string& dir, const uint8_t* data, std::size_t size) {
  const char* begin = reinterpret_cast<const char*>(data);
  const char* end = begin + size;

  const char* marker = Find(begin, end, kPartMarker);
  const char* emlxEnd = marker ? marker : end;
  WriteFileBytes(dir + "/1234.emlx", data, static_cast<std::size_t>(emlxEnd - begin));
  while (marker) {
    const char* nameStart = marker + std::strlen(kPartMarker);
    const char* nameEnd = static_cast<const char*>(std::memchr(nameStart, '\n', static_cast<std::size_t>(end - nameStart)));
    // A last marker line without its newline makes no file.
    if (nameEnd == nullptr) break;
    const char* bodyStart = nameEnd + 1;
    marker = Find(bodyStart, end, kPartMarker);
    const char* bodyEnd = marker ? marker : end;
    const std::string suffix = PartSuffix(nameStart, nameEnd);
    // "2.1" gives 1234.2.1.emlxpart, ".5" gives 1234.5.emlxpart, and a name without digits or dots
    // gives 1234.emlxpart. A repeated name replaces the earlier file.
    const std::string name = "1234" + std::string(suffix.empty() || suffix[0] == '.' ? "" : ".") + suffix + ".emlxpart";
    WriteFileBytes(dir + "/" + name, reinterpret_cast<const uint8_t*>(bodyStart),
                         static_cast<std::size_t>(bodyEnd - bodyStart));
  }
  return dir + "/1234.emlx";
}

}  // namespace fuzz
