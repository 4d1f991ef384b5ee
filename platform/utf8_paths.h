#pragma once

namespace platform {

// File paths are UTF-8 byte strings whatever the process locale says.
// Boost.Filesystem converts wide names through the locale it was imbued with;
// under LC_ALL=C that is ASCII and a name like "café" throws. Every program
// calls this once at start-up, before it touches a path.
void UseUtf8Paths();

}  // namespace platform
