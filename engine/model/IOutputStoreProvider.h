#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

namespace TobrinxMIMEEngineCommon {

class IAssetFolder;
class IAssetFolderMutable;

// Where an export's output goes. Destroyed through its concrete class.
class IOutputStoreProvider {
 public:
  // The destination for a source folder, in the current output file (a new
  // one once the current one is full); empty when none can be had.
  virtual boost::shared_ptr<IAssetFolderMutable> GetDestinationFolder(
      const boost::shared_ptr<IAssetFolder>& source) = 0;
  virtual std::string GetOutputPath() const = 0;  // the output folder, UTF-8

 protected:
  ~IOutputStoreProvider() = default;
};

}  // namespace TobrinxMIMEEngineCommon
