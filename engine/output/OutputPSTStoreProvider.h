#pragma once

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "engine/model/IOutputStoreProvider.h"

namespace TobrinxMIMEEngineCommon {

class PSTAssetStore;

// Hands the export driver a destination in the current output PST for each
// source folder. Files are "<base name>.pst", then "<base name> (1).pst" ...
// in the output folder, each copied from the template; the next one is
// started when the current file on disk has reached the size limit. The
// last file of a run stays open, committed after its last folder, until the
// provider lets it go.
class OutputPSTStoreProvider : public IOutputStoreProvider {
 public:
  // `mergeTypes`: FolderType values whose folders go into the PST's default
  // folder of that type instead of a mirrored path. `sizeLimit` in bytes, 0
  // for none. `templatePath` empty means the application's "Template.bin".
  OutputPSTStoreProvider(const std::string& outputFolder, const std::vector<int>& mergeTypes,
                         long sizeLimit, const std::wstring& baseName,
                         const std::string& templatePath = std::string());
  virtual ~OutputPSTStoreProvider();
  OutputPSTStoreProvider(const OutputPSTStoreProvider&) = delete;
  OutputPSTStoreProvider& operator=(const OutputPSTStoreProvider&) = delete;

  // The source folder's place below the current store's top folder, created
  // as needed; empty when none can be had. A full current file is closed
  // (committed) and the next one started first. Errors of the copy and of
  // the PST library pass out.
  boost::shared_ptr<IAssetFolderMutable> GetDestinationFolder(
      const boost::shared_ptr<IAssetFolder>& source) override;
  std::string GetOutputPath() const override;

  // The file being filled; empty before the first request.
  boost::shared_ptr<PSTAssetStore> GetCurrentStore() const { return currentStore_; }

 private:
  bool CurrentStoreHasRoom() const;
  void StartNextStore();

  std::string outputFolder_;  // UTF-8
  std::vector<int> mergeTypes_;
  boost::shared_ptr<PSTAssetStore> currentStore_;
  long sizeLimit_;  // bytes; 0 means no limit
  std::wstring baseName_;
  std::string templatePath_;
};

}  // namespace TobrinxMIMEEngineCommon
