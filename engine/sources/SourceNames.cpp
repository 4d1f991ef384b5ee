/*
 * Tests on names alone, without touching the disk.
 */
#include "engine/sources/SourceNames.h"

#include <locale>

#include <boost/algorithm/string/predicate.hpp>

namespace TobrinxMIMEEngineCommon {

bool NamesEqualIgnoringCase(const std::string& a, const std::string& b) {
  return boost::algorithm::iequals(a, b, std::locale());
}

bool HasExtension(const boost::filesystem::path& entry, const std::string& extension) {
  return NamesEqualIgnoringCase(entry.extension().string(), extension);
}

bool IsUuidShapedName(const std::string& name) {
  // The length is checked first, which keeps both indexes in range.
  return name.size() == 36 && name[8] == '-' && name[13] == '-';
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  // A text shorter than the prefix compares unequal; an empty prefix matches every text.
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace TobrinxMIMEEngineCommon
