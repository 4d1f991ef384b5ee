/*
 * Keeps a folder's identity and its place in the tree, and copies items from a source folder into
 * this one. Children are held strongly while parent and store are weak, so GetParent and GetStore
 * return empty once those are gone. ImportFrom pulls items from the source's cursor and hands each
 * to the virtual ImportAsset, whose result steers the loop. It never rewinds the source: the
 * caller does so before the first call, and must not before a call that continues into a new
 * output.
 */
#include "engine/model/AssetFolderBase.h"

#include <algorithm>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/path.hpp>

#include "engine/model/FolderType.h"
#include "engine/model/IAsset.h"
#include "engine/model/ICancelable.h"
#include "engine/model/ILogger.h"
#include "engine/model/IProgressPresenter.h"
#include "engine/model/ResultCodes.h"
#include "engine/model/Utf8Text.h"

namespace TobrinxMIMEEngineCommon {
namespace {

const wchar_t kFullNameSeparator = L'\\';

// Equal length and equal characters after upper-casing in the default locale.
bool NamesMatch(const std::wstring& a, const std::wstring& b) {
  return boost::algorithm::iequals(a, b);
}

// The extension stays: "/Mail/Inbox.mbox" gives "Inbox.mbox".
std::wstring LastPathComponent(const std::string& path) {
  return Utf8ToWide(boost::filesystem::path(path).filename().string());
}

}  // namespace

AssetFolderBase::AssetFolderBase(long count, const std::wstring& name, const std::string& path,
                                 const boost::weak_ptr<IAssetStoreMutable>& store,
                                 const boost::shared_ptr<IAssetFolder>& parent)
    : type_(FolderType::Generic),
      count_(count),
      name_(name.empty() ? LastPathComponent(path) : name),
      path_(path),
      store_(store),
      parent_(parent),
      subFoldersLoaded_(false) {
  // The parent wins over the store. In a store named "Apple Mail Database", a root "Mail" becomes
  // "Apple Mail Database\Mail" and its child "Inbox" adds "\Inbox"; with neither parent nor store
  // the full name starts with the backslash.
  if (parent) {
    fullName_ = parent->GetFullName();
  } else if (const boost::shared_ptr<IAssetStoreMutable> owner = store.lock()) {
    fullName_ = owner->GetName();
  }
  fullName_ += kFullNameSeparator;
  fullName_ += name_;
}

AssetFolderBase::~AssetFolderBase() = default;

int AssetFolderBase::GetType() const { return type_; }

long AssetFolderBase::GetCount() const { return count_; }

std::wstring AssetFolderBase::GetName() const { return name_; }

std::wstring AssetFolderBase::GetFullName() const { return fullName_; }

std::string AssetFolderBase::GetPath() const { return path_; }

boost::shared_ptr<IAssetFolder> AssetFolderBase::GetParent() const { return parent_.lock(); }

boost::shared_ptr<IAssetStore> AssetFolderBase::GetStore() const { return store_.lock(); }

boost::shared_ptr<IAssetStoreMutable> AssetFolderBase::GetStoreMutable() const {
  return store_.lock();
}

void AssetFolderBase::ScanItems() {}

void AssetFolderBase::LoadSubFolders() { subFoldersLoaded_ = true; }

std::vector<boost::shared_ptr<IAssetFolder>> AssetFolderBase::GetSubFolders() const {
  // Copied one by one because a vector of mutable folders doesn't convert to a vector of the base
  // interface; changing the result leaves the tree as it is.
  return std::vector<boost::shared_ptr<IAssetFolder>>(children_.begin(), children_.end());
}

std::vector<boost::shared_ptr<IAssetFolderMutable>> AssetFolderBase::GetSubFoldersMutable() const {
  return children_;
}

long AssetFolderBase::GetSubFolderCount() const { return static_cast<long>(children_.size()); }

boost::shared_ptr<IAssetFolderMutable> AssetFolderBase::FindSubFolder(const std::wstring& name) {
  // Called on each lookup without testing subFoldersLoaded_, so an override must cope with
  // repeated calls and not add its children twice.
  LoadSubFolders();
  for (const boost::shared_ptr<IAssetFolderMutable>& child : children_)
    if (NamesMatch(child->GetName(), name)) return child;
  return {};
}

boost::shared_ptr<IAssetFolder> AssetFolderBase::GetSubFolder(const std::wstring& name) {
  return FindSubFolder(name);
}

// Unlike FindSubFolder, this doesn't load the children first: a child not yet loaded gives false.
// Of two children with the same name, the later one stays.
bool AssetFolderBase::RemoveSubFolder(const std::wstring& name) {
  const auto found = std::find_if(children_.begin(), children_.end(),
                                  [&](const boost::shared_ptr<IAssetFolderMutable>& child) {
                                    return NamesMatch(child->GetName(), name);
                                  });
  if (found == children_.end()) return false;
  children_.erase(found);
  return true;
}

boost::shared_ptr<IAssetFolderMutable> AssetFolderBase::GetOrCreateSubFolder(const std::wstring&,
                                                                             int) {
  return {};
}

int AssetFolderBase::ImportAsset(const boost::shared_ptr<IAsset>&,
                                 const boost::shared_ptr<IProgressPresenter>&,
                                 const boost::shared_ptr<ILogger>&,
                                 const boost::shared_ptr<ICancelable>&) {
  // With this default, ImportFrom counts each item as skipped.
  return ImportAssetResult::NotImported;
}

void AssetFolderBase::AddSubFolder(const boost::shared_ptr<AssetFolderBase>& child) {
  // Compares the locked stores, so two folders that both have no store, or whose stores are gone,
  // may be joined.
  if (!child || child->GetStore() != GetStore()) return;
  // Comes before the push: if shared_from_this throws, children_ is unchanged.
  child->parent_ = shared_from_this();
  children_.push_back(child);
}

// The import loop. Per item: advance the progress by its weight, show and log
// its description, have this folder import it, count it, log an error line
// when it failed and an empty line after it, then test for cancel and for a
// full output. A call whose state has status 3 continues a folder whose
// previous output filled up: its counters go on and the presenter keeps its
// folder total and label. Every log line goes to the detailed log only.
ImportState AssetFolderBase::ImportFrom(const boost::shared_ptr<IAssetFolder>& source,
                                        const boost::shared_ptr<IProgressPresenter>& presenter,
                                        const boost::shared_ptr<ILogger>& logger,
                                        const boost::shared_ptr<ICancelable>& cancelable,
                                        ImportState state) {
  ImportState result;
  // A Generic destination takes any source type. A refused source has not been asked for an item
  // yet, so its cursor hasn't moved.
  if (source->GetType() != GetType() && GetType() != FolderType::Generic) {
    result.code = ImportResult::Failed;
    return result;
  }

  boost::shared_ptr<IAssetQueryResult> next = source->GetNextAsset();
  // Carries the counters over: if the first output took 40 items and this call imports 10 more, it
  // returns 50.
  if (state.status == ImportAssetResult::ImportedOutputFull) {
    result.code = state.code;
    result.processed = state.processed;
    result.skipped = state.skipped;
  } else if (presenter) {
    presenter->SetCurrentTotal(source->GetItemCount());
    presenter->SetCurrentLabel(L"Folder: " + source->GetName());
  }
  // Needed when a continued call finds no item left: the status must not stay at "output full", or
  // the caller would go on asking for another output.
  result.status = ImportAssetResult::Imported;

  while (next) {
    const boost::shared_ptr<IAsset> item = next->GetAsset();
    // An empty item gets an empty description and still goes to ImportAsset, which decides its
    // result.
    const std::wstring description = item ? item->GetDescription() : std::wstring();
    if (presenter) {
      // Advances before the import, so items that fail move the progress too.
      presenter->Advance(next->GetWeight());
      presenter->SetMessage(description);
    }
    if (logger) logger->Log(description, false, true);

    const int imported = ImportAsset(item, presenter, logger, cancelable);
    result.status = imported;
    if (imported == ImportAssetResult::NotImported) {
      if (logger)
        logger->Log(L"\r\nERROR : Error occurred while converting this item.", false, true);
      ++result.skipped;
      // Later items that succeed don't reset this: one failure marks the whole folder.
      result.code = ImportResult::CompletedWithErrors;
    } else {
      ++result.processed;
    }
    if (logger) logger->Log(L"\r\n\r\n", false, true);

    // Tested only between items, and before the full-output test, so a cancel on the item that
    // filled the output ends as Aborted and no new output is opened.
    if (cancelable && cancelable->IsCancelled()) {
      result.code = ImportResult::Aborted;
      break;
    }
    if (imported == ImportAssetResult::ImportedOutputFull) {
      // Together with the status this tells the caller to fetch a new destination and call again.
      // The item that filled the output is already imported and counted, so the next call starts
      // with the one after it.
      result.code = ImportResult::CompletedWithErrors;
      break;
    }
    next = source->GetNextAsset();
  }
  return result;
}

}  // namespace TobrinxMIMEEngineCommon
