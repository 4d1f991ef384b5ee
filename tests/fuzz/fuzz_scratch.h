#pragma once

// Files the fuzz targets hand to code that reads from disk: one folder per
// process, in memory when /dev/shm is there, removed when the process ends.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The process's scratch folder, made on the first call.
const std::string& ScratchDir();

// Writes `size` bytes to `path`, replacing what was there.
void WriteFileBytes(const std::string& path, const uint8_t* data, std::size_t size);

// Empties the scratch folder.
void ClearScratch();

}  // namespace fuzz
