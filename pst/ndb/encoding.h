#pragma once

// The encodings of external data blocks, chosen by the header's bCryptMethod:
// 1 permutation ([MS-PST] 5.1), 2 cyclic ([MS-PST] 5.2, keyed by the low 32
// bits of the block id); any other value leaves the bytes unchanged. Never
// applied to internal blocks or to pages.

#include <cstddef>

namespace pstlib {

// In place, over length bytes.
void encode_block_data(unsigned char crypt, unsigned long long bid, unsigned char* data, std::size_t length);
void decode_block_data(unsigned char crypt, unsigned long long bid, unsigned char* data, std::size_t length);

}  // namespace pstlib
