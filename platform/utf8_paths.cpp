/*
 * Installs a process-wide UTF-8 conversion for Boost.Filesystem paths; the locale takes ownership
 * of the new facet.
 */
#include "platform/utf8_paths.h"

#include <locale>

#include <boost/filesystem/detail/utf8_codecvt_facet.hpp>
#include <boost/filesystem/path.hpp>

namespace platform {

void UseUtf8Paths() {
  boost::filesystem::path::imbue(
      std::locale(std::locale::classic(), new boost::filesystem::detail::utf8_codecvt_facet));
}

}  // namespace platform
