#pragma once

// Helpers for tests that build small PST files and damage them on purpose.

#include <string>
#include <vector>

#include "pst/ndb/empty_file.h"

namespace ndb_test {

// A new empty file of the format at dir/name; returns its path.
std::string make_empty(const std::string& dir, const std::string& name, pstlib::pst_format format,
                       unsigned char crypt = 1);

std::vector<unsigned char> read_bytes(const std::string& path, unsigned long long offset, std::size_t length);
void write_bytes(const std::string& path, unsigned long long offset, const std::vector<unsigned char>& bytes);
void copy_file(const std::string& from, const std::string& to);

// Recomputes both header CRCs of the file in place, after a deliberate change.
void fix_header_crcs(const std::string& path, pstlib::pst_format format);

}  // namespace ndb_test
