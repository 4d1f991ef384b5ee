#pragma once

#include <string>

namespace TobrinxMIMEEngineCommon {

// A path in `directory` that names nothing yet: the name with the extension
// ("pst", or ".pst"; empty for none), else the name followed by " (1)",
// " (2)" ... and the extension. Paths are UTF-8. File-system errors other than
// "not found" pass out as boost::filesystem::filesystem_error.
std::string MakeUniquePath(const std::string& directory, const std::wstring& name,
                           const std::wstring& extension);

// The text made usable as a file name: cut to 32 characters plus "..." when
// longer, "_" put before a leading ".", ":" made "_" and "/" made U+2215.
// The caller's string is changed in place too; a copy is returned.
std::wstring MakeSafeFileName(std::wstring& text);

}  // namespace TobrinxMIMEEngineCommon
