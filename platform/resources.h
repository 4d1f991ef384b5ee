#pragma once

#include <string>

namespace platform {

// Where the application's resources ("Template.bin", ...) lie: our stand-in
// for asking the application bundle. The engine asks only this function.
//
// Looked for, in order, as a file of that name in:
//   1. <directory of the running binary>/resources      (binary with its resources)
//   2. <directory of the running binary>/../share/quorvane  (installed layout)
//   3. the build tree's resource folder, fixed when the library is built
// The first existing file wins. When none exists the result is the path of
// the first candidate, so that a caller's copy or open fails naming where the
// resource was expected.
std::string ResourcePath(const std::string& name);

// The directory of the running binary (the working directory when the
// system cannot tell).
std::string ExecutableDirectory();

}  // namespace platform
