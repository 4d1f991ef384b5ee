#pragma once

#include <vector>

namespace pstlib {

// 16 random bytes for PR_SEARCH_KEY of a new message. The generator is seeded
// once per process from the system's entropy, so runs do not repeat keys.
std::vector<unsigned char> make_search_key();

}  // namespace pstlib
