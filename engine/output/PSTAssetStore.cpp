/*
 * Opens or creates one PST file and presents its folder tree to the engine. Load copies the
 * template when asked and the file is missing, opens the database, stamps a fresh copy with its
 * own identity and then builds the root folder, which the default folders are looked up or created
 * under. Close commits through the same open database before the base class finishes. Load has to
 * come first: until then there is no root, so default folder requests return empty.
 */
#include "engine/output/PSTAssetStore.h"

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>

#include "engine/model/FolderType.h"
#include "engine/model/ICancelable.h"
#include "engine/model/IProgressPresenter.h"
#include "engine/model/ResultCodes.h"
#include "engine/model/StoreType.h"
#include "engine/model/Utf8Text.h"
#include "engine/output/PSTAssetFolder.h"
#include "engine/output/ProgressMessages.h"
#include "engine/output/RenewStoreRecordKey.h"
#include "engine/output/TemplateCopy.h"
#include "platform/resources.h"
#include "pst/messaging/folder.h"
#include "pst/messaging/property_tags.h"
#include "pst/messaging/pst.h"
#include "pst/ndb/database_impl.h"
#include "pst/ndb/node.h"

namespace TobrinxMIMEEngineCommon {
namespace {

namespace fs = boost::filesystem;

const char kTemplateResource[] = "Template.bin";
const unsigned int kRootFolderNid = 0x122;
const unsigned short kLastAnsiVersion = 19;  // wVer: 14 or 15 ANSI, 23 Unicode ([MS-PST] 2.2.2.6)

// The error_code overload does not throw: a path that cannot be examined counts as missing.
bool Exists(const std::string& path) {
  boost::system::error_code error;
  return fs::exists(fs::path(path), error);
}

}  // namespace

PSTAssetStore::PSTAssetStore(const std::string& path, const std::wstring& name, long sizeLimit,
                             const std::string& templatePath)
    : AssetStoreBase(path, name, StoreType::OutlookDataFile),
      sizeLimit_(sizeLimit),
      templatePath_(templatePath.empty() ? platform::ResourcePath(kTemplateResource)
                                         : templatePath) {}

PSTAssetStore::~PSTAssetStore() = default;

void PSTAssetStore::CopyTemplate() const { CopyTemplateFile(templatePath_, path_); }

// Leaves root_ empty when the PST's root folder lists no sub-folder; Load still reports Loaded
// then. The folder gets only a weak pointer to the store, because the store owns the folder and a
// strong one would keep both alive for ever.
void PSTAssetStore::OpenRootFolder() {
  const pstlib::shared_db_ptr& db = pst_->get_db();
  const boost::shared_ptr<pstlib::folder> rootFolder =
      pstlib::make_folder(db, db->lookup_node(kRootFolderNid), boost::shared_ptr<pstlib::folder>());
  const pstlib::folder_iterator first = rootFolder->subfolder_begin();
  if (first == rootFolder->subfolder_end()) return;
  const boost::shared_ptr<AssetStoreBase> self = shared_from_this();
  root_ = boost::make_shared<PSTAssetFolder>(*first, boost::weak_ptr<IAssetStoreMutable>(self),
                                             boost::shared_ptr<IAssetFolder>());
}

int PSTAssetStore::Load(const boost::shared_ptr<IProgressPresenter>& presenter,
                        const boost::shared_ptr<ICancelable>& cancelable,
                        const boost::shared_ptr<ILogger>& logger, bool create, bool) {
  if (presenter) presenter->SetFilePath(Utf8ToWide(path_));

  // Remembers that this call made the file, so that an existing PST keeps its own name and record
  // key.
  bool copied = false;
  if (create && !Exists(path_)) {
    CopyTemplate();
    copied = true;
  }
  if (!Exists(path_)) return LoadResult::Failed;

  // A repeated Load keeps the database already open and rebuilds only the folder tree.
  if (!pst_) pst_ = boost::make_shared<pstlib::pst>(pstlib::open_database(path_));
  if (copied) {
    pstlib::property_bag& storeBag = *pst_->get_store_bag();
    storeBag.write_prop_wstring(pstlib::tag_display_name, name_);
    RenewStoreRecordKey(storeBag);
    storeBag.get_node()->save();
  }

  // Cleared first, since OpenRootFolder may return without setting a new root.
  root_.reset();
  OpenRootFolder();

  // Cancellation is looked at only here, after the file was opened, so a newly copied file stays
  // on disk and Close still commits it.
  if (cancelable && cancelable->IsCancelled()) {
    loaded_ = false;
    Close(presenter, logger);
    return LoadResult::Cancelled;
  }
  loaded_ = true;
  return LoadResult::Loaded;
}

void PSTAssetStore::Close(const boost::shared_ptr<IProgressPresenter>& presenter,
                          const boost::shared_ptr<ILogger>& logger) {
  if (presenter) presenter->SetMessage(kWritingDataToDisk);
  // Nothing to commit when Load never opened the file.
  if (pst_) pst_->commit();
  AssetStoreBase::Close(presenter, logger);
}

bool PSTAssetStore::SupportsFolderType(int) const { return true; }

boost::shared_ptr<IAssetFolderMutable> PSTAssetStore::GetDefaultFolderMutable(int folderType,
                                                                              bool create) {
  std::wstring name;
  int typeAsked = folderType;
  switch (folderType) {
    case FolderType::Calendar:
      name = L"Calendar";
      break;
    case FolderType::Contacts:
      name = L"Contacts";
      break;
    case FolderType::Mail:
    case FolderType::Generic:
      name = L"Inbox";
      // Generic is asked for as Mail, because a Generic request would accept an existing "Inbox"
      // of whatever type.
      typeAsked = FolderType::Mail;
      break;
    default:
      return {};
  }
  if (!root_) return {};
  return create ? root_->GetOrCreateSubFolder(name, typeAsked) : root_->FindSubFolder(name);
}

bool PSTAssetStore::IsUnicode() const {
  // False as well while no file is open. Version 15 gives false, 23 gives true.
  return pst_ && pst_->get_db()->get_version() > kLastAnsiVersion;
}

pstlib::charset_holder PSTAssetStore::GetCharset() const { return charset_; }

}  // namespace TobrinxMIMEEngineCommon
