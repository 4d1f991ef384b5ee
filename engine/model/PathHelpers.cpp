/*
 * Makes text usable as a file name and finds a path that nothing occupies yet. The two public
 * functions do not call each other, so MakeUniquePath uses the name as it is given.
 */
#include "engine/model/PathHelpers.h"

#include <algorithm>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include "pst/util/charset_conversions.h"

namespace TobrinxMIMEEngineCommon {
namespace {

namespace fs = boost::filesystem;

const std::size_t kMaxFileNameLength = 32;
const wchar_t kDivisionSlash = L'\u2215';

// "." and the extension, or nothing for an empty one.
std::string ExtensionSuffix(const std::wstring& extension) {
  if (extension.empty()) return {};
  const std::string utf8 = pstlib::WStringToMultiBytes(extension);
  return utf8[0] == '.' ? utf8 : "." + utf8;
}

// Anything at the path, a dangling symbolic link included, makes it taken.
bool Taken(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

}  // namespace

std::string MakeUniquePath(const std::string& directory, const std::wstring& name,
                           const std::wstring& extension) {
  const std::string utf8Name = pstlib::WStringToMultiBytes(name);
  const std::string suffix = ExtensionSuffix(extension);

  fs::path candidate = fs::path(directory) / utf8Name;
  if (!suffix.empty()) candidate.replace_extension(suffix);
  // Nothing is created at the path returned: until the caller makes the file, a second call with
  // the same arguments gives the same path.
  for (long long n = 1; Taken(candidate); ++n)
    candidate = fs::path(directory) / (utf8Name + " (" + std::to_string(n) + ")" + suffix);
  return candidate.string();
}

std::wstring MakeSafeFileName(std::wstring& text) {
  // The cut comes before the "_" is added, so 40 characters become 35, or 36 when the first is a
  // dot.
  if (text.size() > kMaxFileNameLength) text = text.substr(0, kMaxFileNameLength) + L"...";
  if (!text.empty() && text[0] == L'.') text.insert(text.begin(), L'_');
  std::replace(text.begin(), text.end(), L':', L'_');
  // A slash left in would be read as a directory separator once the name is joined to a path.
  std::replace(text.begin(), text.end(), L'/', kDivisionSlash);
  return text;
}

}  // namespace TobrinxMIMEEngineCommon
