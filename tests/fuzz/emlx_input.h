#pragma once

// The input form of the .emlx fuzz targets: the .emlx bytes, then any number
// of part files, each introduced by a line "\n@@part <numbers>\n" (for
// example "@@part 2.1" makes 1234.2.1.emlxpart); only the digits and dots of
// the numbers are kept.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Writes the files into `dir` and answers the .emlx file's path.
std::string WriteEmlxInput(const std::string& dir, const uint8_t* data, std::size_t size);

}  // namespace fuzz
