#pragma once

#include <boost/filesystem/path.hpp>

namespace TobrinxMIMEEngineCommon {

// The folder of account directories in a newer-layout Apple Mail data folder.
// Apple Mail has called it V2 up to V10 over its releases: "V2" when that
// entry exists, otherwise the directory "V<n>" with the highest n >= 2. When
// there is none the answer is still dataFolder/"V2", so that listing it fails
// as for any missing folder.
boost::filesystem::path FindNewerLayoutFolder(const boost::filesystem::path& dataFolder);

}  // namespace TobrinxMIMEEngineCommon
