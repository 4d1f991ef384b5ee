#pragma once

// The whole path of a source into a PST and back out through the outside
// readers: a store converted by the export driver the way the application
// runs it, then every message described by tests/support/pst_messages.py.

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "engine/model/IAssetStore.h"

namespace source_fixtures {

// Loads the store, converts every one of its folders (the root's too) into
// PST files of the shipped template under `outputDir`; the first file's path,
// empty when none was written.
std::string ConvertStore(const boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetStore>& store,
                         const std::string& outputDir);

// The description of every message of the PST, in folder order; with
// `envelope` each also has its "from" and "date" lines.
std::vector<std::string> PstMessages(const std::string& pst, bool envelope);

// The same, each with the path of its folder below the top folder (names
// joined by "/"), in folder order.
std::vector<std::pair<std::string, std::string>> PstMessagesByFolder(const std::string& pst, bool envelope);

// Splits output of the describing scripts at their "=== N" lines.
std::vector<std::string> SplitDescriptions(const std::string& output);

}  // namespace source_fixtures
