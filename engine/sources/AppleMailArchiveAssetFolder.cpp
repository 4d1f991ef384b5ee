#include "engine/sources/AppleMailArchiveAssetFolder.h"

#include <boost/filesystem/path.hpp>

namespace TobrinxMIMEEngineCommon {

AppleMailArchiveAssetFolder::AppleMailArchiveAssetFolder(const std::string& path, const std::wstring& name,
                                                         const boost::weak_ptr<IAssetStoreMutable>& store,
                                                         const boost::shared_ptr<IAssetFolder>& parent)
    : MBOXAssetFolder(path, name, store, parent, (boost::filesystem::path(path + ".mbox") / "mbox").string()) {}

}  // namespace TobrinxMIMEEngineCommon
