/*
 * Maps a mailbox onto two neighbouring paths, the package with its messages and the directory for
 * its children, and creates both on demand. A new child is looked up first, then made on disk, and
 * joins the folder tree only when that succeeded.
 */
#include "engine/sources/AppleMailArchiveAssetFolder.h"

#include <boost/filesystem/path.hpp>
#include <boost/make_shared.hpp>

#include "engine/sources/MboxDestinationEntries.h"
#include "pst/util/charset_conversions.h"

namespace fs = boost::filesystem;

namespace TobrinxMIMEEngineCommon {
namespace {

const char kPackageExtension[] = ".mbox";
const char kPackageMboxFile[] = "mbox";

}  // namespace

AppleMailArchiveAssetFolder::AppleMailArchiveAssetFolder(const std::string& path, const std::wstring& name,
                                                         const boost::weak_ptr<IAssetStoreMutable>& store,
                                                         const boost::shared_ptr<IAssetFolder>& parent)
    : MBOXAssetFolder(path, name, store, parent, (boost::filesystem::path(path + ".mbox") / "mbox").string()) {}

boost::shared_ptr<IAssetFolderMutable> AppleMailArchiveAssetFolder::GetOrCreateSubFolder(const std::wstring& name,
                                                                                         int folderType) {
  std::wstring entryName;
  boost::shared_ptr<IAssetFolderMutable> answer;
  if (LookUpSubFolder(name, folderType, entryName, answer)) return answer;

  if (GetParent() && !EnsureDirectory(path_)) return {};
  const fs::path childPath = fs::path(path_) / pstlib::WStringToMultiBytes(entryName);
  // Appended as text because a mailbox name may hold a dot: "v1.2" becomes "v1.2.mbox", where
  // replacing the extension would give "v1.mbox".
  const fs::path package = childPath.string() + kPackageExtension;
  if (!EnsureDirectory(package) || !EnsureFile(package / kPackageMboxFile)) return {};
  // The child gets the path without ".mbox", as its constructor appends that itself.
  const boost::shared_ptr<AppleMailArchiveAssetFolder> child =
      boost::make_shared<AppleMailArchiveAssetFolder>(childPath.string(), entryName, store_, shared_from_this());
  AddSubFolder(child);
  return child;
}

}  // namespace TobrinxMIMEEngineCommon
