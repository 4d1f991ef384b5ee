#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

namespace TobrinxMIMEEngineCommon {

class IAssetFolder;
class ICancelable;
class ILogger;
class IProgressPresenter;

// A store of folders: an Apple Mail data folder, a folder of exported
// mailboxes, or an output PST. Destroyed through its concrete class.
class IAssetStore {
 public:
  virtual std::wstring GetName() const = 0;
  virtual std::string GetPath() const = 0;  // UTF-8
  virtual int GetType() const = 0;          // a StoreType value
  // Builds the folder tree; returns a LoadResult value. Presenter, cancel
  // object and logger may be empty. Sources load with create false and
  // populate true; a new PST output with create true and populate false.
  virtual int Load(const boost::shared_ptr<IProgressPresenter>& presenter,
                   const boost::shared_ptr<ICancelable>& cancelable,
                   const boost::shared_ptr<ILogger>& logger, bool create, bool populate) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Close(const boost::shared_ptr<IProgressPresenter>& presenter,
                     const boost::shared_ptr<ILogger>& logger) = 0;
  virtual boost::shared_ptr<IAssetFolder> GetRootFolder() const = 0;
  // The store's default folder of that FolderType, never created.
  virtual boost::shared_ptr<IAssetFolder> GetDefaultFolder(int folderType) = 0;
  virtual bool SupportsFolderType(int folderType) const = 0;

 protected:
  ~IAssetStore() = default;
};

}  // namespace TobrinxMIMEEngineCommon
