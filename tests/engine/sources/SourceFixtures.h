#pragma once

#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

namespace source_fixtures {

// Writes `bytes` to `file`, creating its parent directories.
void WriteFile(const boost::filesystem::path& file, const std::string& bytes);

// Builds a fresh tree under test-output/sources/<name>: an entry ending in
// "/" is a directory, "a -> b" a directory link a pointing at b, "a = text"
// a file holding text, anything else an empty file. Answers the tree's root.
boost::filesystem::path MakeTree(const std::string& name, const std::vector<std::string>& entries);

// Creates a directory and its parents.
void MakeDirectory(const boost::filesystem::path& dir);

// The bytes of an .emlx file: the count line, the message and a property
// list with the given flags value (none when `flags` is empty).
std::string EmlxBytes(const std::string& message, const std::string& flags);

// A small message with the given subject and sender.
std::string SimpleMessage(const std::string& subject,
                          const std::string& from = "Ann Example <ann@example.com>");

}  // namespace source_fixtures
