#pragma once

// Creates a new, empty PST file of either format: a valid header with both
// CRCs, the density list (Unicode only: ANSI files have none), the first
// allocation map and page map, and empty NBT and BBT root pages. The file has
// no nodes; the template generator and the tests start from it.

#include <string>

namespace pstlib {

enum pst_format { pst_format_ansi, pst_format_unicode };

// Creates or truncates path. crypt is the bCryptMethod of the new file
// (crypt_none, crypt_permute or crypt_cyclic, header.h).
// "fopen failed" (std::runtime_error) when path cannot be created; the file
// errors of file.h when it cannot be written.
void create_empty_pst(const std::string& path, pst_format format, unsigned char crypt);

}  // namespace pstlib
