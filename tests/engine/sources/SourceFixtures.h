#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

namespace source_fixtures {

// Writes `bytes` to `file`, creating its parent directories.
void WriteFile(const boost::filesystem::path& file, const std::string& bytes);

// Creates a directory and its parents.
void MakeDirectory(const boost::filesystem::path& dir);

// The bytes of an .emlx file: the count line, the message and a property
// list with the given flags value (none when `flags` is empty).
std::string EmlxBytes(const std::string& message, const std::string& flags);

// A small message with the given subject and sender.
std::string SimpleMessage(const std::string& subject,
                          const std::string& from = "Ann Example <ann@example.com>");

}  // namespace source_fixtures
