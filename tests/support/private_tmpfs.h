#pragma once

#include <functional>
#include <string>

namespace test_support {

// Runs `body` in a child process that has a mount namespace of its own, in
// which a new tmpfs of `bytes` is mounted on `mountPoint` (made when
// missing): another file system, and a small one, that nobody else sees and
// that goes away with the child. Test failures inside `body` print as they
// happen and fail the calling test. False, without running `body`, when this
// process may not mount (not root, or no mount namespaces); the caller then
// skips, saying so.
bool RunWithPrivateTmpfs(const std::string& mountPoint, unsigned long long bytes,
                         const std::function<void()>& body);

}  // namespace test_support
