/*
 * Keeps one output PST open at a time and checks its size whenever a destination folder is asked
 * for, so a change of file happens between folders and not within one. The full store is closed
 * before its successor is created and loaded. The folder is then either the store's default folder
 * of the source's type or a mirrored path.
 */
#include "engine/output/OutputPSTStoreProvider.h"

#include <algorithm>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/make_shared.hpp>

#include "engine/model/IAssetFolder.h"
#include "engine/model/IAssetFolderMutable.h"
#include "engine/model/PathHelpers.h"
#include "engine/model/Utf8Text.h"
#include "engine/output/PSTAssetStore.h"

namespace TobrinxMIMEEngineCommon {
namespace {

const wchar_t kExtension[] = L"pst";
const wchar_t kUnnamedStore[] = L"Outlook Data File";

// The name keeps the extension: "out/Mail.pst" gives "Mail.pst".
std::wstring StoreNameOf(const std::string& path) {
  const boost::filesystem::path fileName = boost::filesystem::path(path).filename();
  return fileName.empty() ? std::wstring(kUnnamedStore) : Utf8ToWide(fileName.string());
}

}  // namespace

OutputPSTStoreProvider::OutputPSTStoreProvider(const std::string& outputFolder,
                                               const std::vector<int>& mergeTypes, long sizeLimit,
                                               const std::wstring& baseName,
                                               const std::string& templatePath)
    : outputFolder_(outputFolder),
      mergeTypes_(mergeTypes),
      sizeLimit_(sizeLimit),
      baseName_(baseName),
      templatePath_(templatePath) {}

OutputPSTStoreProvider::~OutputPSTStoreProvider() = default;

// With a limit set, currentStore_ must not be null. The size is read from the disk, so data not
// yet written does not count; a file of exactly the limit is full.
bool OutputPSTStoreProvider::CurrentStoreHasRoom() const {
  return sizeLimit_ == 0 || boost::filesystem::file_size(currentStore_->GetPath()) <
                                static_cast<boost::uintmax_t>(sizeLimit_);
}

void OutputPSTStoreProvider::StartNextStore() {
  const std::string path = MakeUniquePath(outputFolder_, baseName_, kExtension);
  currentStore_ =
      boost::make_shared<PSTAssetStore>(path, StoreNameOf(path), sizeLimit_, templatePath_);
  currentStore_->Load({}, {}, {}, true, false);
}

boost::shared_ptr<IAssetFolderMutable> OutputPSTStoreProvider::GetDestinationFolder(
    const boost::shared_ptr<IAssetFolder>& source) {
  if (!currentStore_ || !CurrentStoreHasRoom()) {
    if (currentStore_) currentStore_->Close({}, {});
    StartNextStore();
  }
  // Tested after the store is set up, so a request with a null source still opens the first file
  // or replaces a full one.
  if (!source) return {};
  const int type = source->GetType();
  if (std::find(mergeTypes_.begin(), mergeTypes_.end(), type) != mergeTypes_.end())
    return currentStore_->GetDefaultFolderMutable(type, true);
  return currentStore_->MirrorFolderPath(source);
}

std::string OutputPSTStoreProvider::GetOutputPath() const { return outputFolder_; }

}  // namespace TobrinxMIMEEngineCommon
