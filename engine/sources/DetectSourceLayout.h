#pragma once

#include <string>

#include "engine/sources/SourceLayout.h"

namespace TobrinxMIMEEngineCommon {

// Tells which kind of source a folder (UTF-8 path) holds by the first mailbox
// package found in listing order: a package holding an "mbox" entry is an
// exported mailbox, one holding "Messages" the older Apple Mail layout, one
// holding a UUID-named directory the newer layout. Unknown when nothing is
// recognised. A directory that cannot be listed raises
// boost::filesystem::filesystem_error.
SourceLayout DetectSourceLayout(const std::string& path);

}  // namespace TobrinxMIMEEngineCommon
