#include "engine/sources/EmlxFile.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <system_error>

#include <boost/filesystem/path.hpp>
#include <pugixml.hpp>

#include "engine/sources/ReadLine.h"

namespace TobrinxMIMEEngineCommon {
namespace {

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The system's text for an errno ("No such file or directory").
std::string SystemErrorText(int error) {
  return error != 0 ? std::error_code(error, std::generic_category()).message() : "cannot be opened";
}

// Reads up to `count` bytes, fewer when the file ends first; `available` is
// what the file still holds.
std::string ReadUpTo(std::istream& in, unsigned long long count, unsigned long long available) {
  std::string bytes(static_cast<std::size_t>(count < available ? count : available), '\0');
  in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// Bytes from the read position to the end of the file.
unsigned long long BytesLeft(std::istream& in) {
  const std::streampos here = in.tellg();
  in.seekg(0, std::ios::end);
  const std::streampos end = in.tellg();
  in.seekg(here);
  return here < 0 || end < here ? 0 : static_cast<unsigned long long>(end - here);
}

// The rest of the stream, or false when it is longer than kMaxTrailerBytes.
bool ReadTrailer(std::istream& in, std::string& trailer) {
  char chunk[kTrailerChunkBytes];
  while (in) {
    in.read(chunk, sizeof chunk);
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    if (trailer.size() + got > kMaxTrailerBytes) return false;
    trailer.append(chunk, got);
  }
  return true;
}

}  // namespace

unsigned long long ParseEmlxByteCount(const std::vector<char>& firstLine) {
  std::size_t i = 0;
  while (i < firstLine.size() && IsBlank(firstLine[i])) ++i;
  const unsigned long long max = std::numeric_limits<unsigned long long>::max();
  unsigned long long n = 0;
  for (; i < firstLine.size() && IsDigit(firstLine[i]); ++i) {
    const unsigned digit = static_cast<unsigned>(firstLine[i] - '0');
    n = n > (max - digit) / 10 ? max : n * 10 + digit;
  }
  return n;
}

bool PropertyListMarksRead(const char* data, std::size_t size) {
  pugi::xml_document document;
  if (!document.load_buffer(data, size)) return false;
  const char* flags = nullptr;
  for (pugi::xml_node child = document.child("plist").child("dict").first_child(); child;
       child = child.next_sibling()) {
    if (std::strcmp(child.name(), "key") != 0) continue;
    const pugi::xml_node value = child.next_sibling();
    if (std::strcmp(child.child_value(), "flags") == 0) flags = value.child_value();
    if (!value) break;
    child = value;
  }
  if (flags == nullptr) return false;
  while (IsBlank(*flags)) ++flags;
  // Bit 0 of a decimal number is the parity of its last digit, so no value
  // is too large to tell.
  const char* end = flags;
  while (IsDigit(*end)) ++end;
  return end != flags && (end[-1] - '0') % 2 == 1;
}

EmlxFileContents ReadEmlxFile(const std::string& path) {
  EmlxFileContents contents;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    contents.error = SystemErrorText(errno);
    return contents;
  }
  // Read errors come out as exceptions that carry the system's error.
  in.exceptions(std::ios::badbit);

  try {
    std::vector<char> firstLine;
    ReadLine(in, firstLine);
    contents.byteCount = ParseEmlxByteCount(firstLine);
    if (contents.byteCount > kMaxMessageBytes) {
      contents.oversized = true;
      return contents;
    }
    contents.message = ReadUpTo(in, contents.byteCount, BytesLeft(in));
  } catch (const std::ios_base::failure& e) {
    contents.error = e.code().value() != 0 ? e.code().message() : e.what();
    contents.message.clear();
    return contents;
  }

  // A property list that cannot be read only loses the read flag.
  try {
    std::string trailer;
    if (ReadTrailer(in, trailer)) contents.read = PropertyListMarksRead(trailer.data(), trailer.size());
  } catch (const std::ios_base::failure&) {
  }
  return contents;
}

std::string EmlxMessageId(const std::string& fileName) {
  return boost::filesystem::path(fileName).stem().stem().string();
}

}  // namespace TobrinxMIMEEngineCommon
