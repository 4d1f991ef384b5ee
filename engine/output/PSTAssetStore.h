#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/model/AssetStoreBase.h"
#include "pst/ltp/property_object.h"

namespace pstlib {
class pst;
}  // namespace pstlib

namespace TobrinxMIMEEngineCommon {

// The engine's store over one PST file: an output file copied from the
// template "Template.bin" and filled through its PSTAssetFolder tree, or an
// existing PST. Must be owned by a boost::shared_ptr (its folders refer back
// to it).
//
// The root folder is the template's top folder: the first normal folder
// listed in the hierarchy table of the PST's root folder (node 0x122).
class PSTAssetStore : public AssetStoreBase {
 public:
  // `sizeLimit` in bytes, 0 for none. `templatePath` is the file a new store
  // is copied from; empty means the application's "Template.bin".
  PSTAssetStore(const std::string& path, const std::wstring& name, long sizeLimit,
                const std::string& templatePath = std::string());
  ~PSTAssetStore() override;

  // With create true, a missing file is first copied from the template and the
  // new store's name and a fresh record key are written into its message store. Returns 2 when no file
  // is there; opens the file as ANSI, else as Unicode; builds the root folder.
  // Errors of the copy (boost::filesystem::filesystem_error) and of the PST
  // library pass out. `populate` is not looked at.
  int Load(const boost::shared_ptr<IProgressPresenter>& presenter,
           const boost::shared_ptr<ICancelable>& cancelable,
           const boost::shared_ptr<ILogger>& logger, bool create, bool populate) override;
  // Commits what the store holds ("Writing data to disk."), then drops the
  // folder tree. The database stays open until the store is destroyed.
  void Close(const boost::shared_ptr<IProgressPresenter>& presenter,
             const boost::shared_ptr<ILogger>& logger) override;
  bool SupportsFolderType(int folderType) const override;
  // "Calendar" (1), "Contacts" (2) or "Inbox" (4 or 7) below the root,
  // created when `create` is true; empty for other types or without a root.
  boost::shared_ptr<IAssetFolderMutable> GetDefaultFolderMutable(int folderType,
                                                                 bool create) override;

  // Whether the open file is a Unicode PST (header version above 19).
  bool IsUnicode() const;
  // The charset of the file's 8-bit strings; empty for every output store.
  pstlib::charset_holder GetCharset() const;

  // The open PST, empty before Load opened it.
  const boost::shared_ptr<pstlib::pst>& GetPST() const { return pst_; }
  long GetSizeLimit() const { return sizeLimit_; }

 private:
  // Copies the template to the path (CopyTemplateFile): on any file system,
  // never leaving a partial copy under the path, writable by its owner
  // whatever the template's permission bits.
  void CopyTemplate() const;
  void OpenRootFolder();

  boost::shared_ptr<pstlib::pst> pst_;
  pstlib::charset_holder charset_;
  long sizeLimit_;  // bytes; 0 means no limit
  std::string templatePath_;
};

}  // namespace TobrinxMIMEEngineCommon
