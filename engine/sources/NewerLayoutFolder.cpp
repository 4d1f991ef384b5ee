/*
 * Picks the versioned subfolder of a data folder: V2 by its mere presence, otherwise the
 * highest-numbered directory met in one listing.
 */
#include "engine/sources/NewerLayoutFolder.h"

#include <string>

#include <boost/filesystem/operations.hpp>

namespace fs = boost::filesystem;

namespace TobrinxMIMEEngineCommon {
namespace {

const char kVersionPrefix = 'V';
const unsigned long kFirstNewerVersion = 2;
// More digits than any release will use; keeps the number from overflowing.
const std::string::size_type kMaxVersionDigits = 6;

// n of a name "V<n>" (decimal digits only), 0 for any other name.
unsigned long VersionOf(const std::string& name) {
  if (name.size() < 2 || name.size() > 1 + kMaxVersionDigits || name[0] != kVersionPrefix) return 0;
  unsigned long n = 0;
  for (std::string::size_type i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    // "V10" gives 1, then 10; compared as numbers, it ranks above V9, which it would not as text.
    n = n * 10 + static_cast<unsigned long>(name[i] - '0');
  }
  return n;
}

}  // namespace

fs::path FindNewerLayoutFolder(const fs::path& dataFolder) {
  const fs::path preferred = dataFolder / "V2";
  boost::system::error_code ec;
  // The link itself is looked at, so even one with no target counts as present.
  if (fs::exists(fs::symlink_status(preferred, ec))) return preferred;

  fs::path best = preferred;
  unsigned long bestVersion = 0;
  fs::directory_iterator it(dataFolder, ec);
  // When the folder cannot be listed, `ec` is set, the loop is not entered and the V2 path is
  // returned.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const unsigned long version = VersionOf(it->path().filename().string());
    if (version >= kFirstNewerVersion && version > bestVersion && fs::is_directory(it->path(), ec)) {
      best = it->path();
      bestVersion = version;
    }
  }
  return best;
}

}  // namespace TobrinxMIMEEngineCommon
