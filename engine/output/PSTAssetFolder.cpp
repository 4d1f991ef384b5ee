/*
 * Adapts one folder of the PST library to the engine's folder interface, for reading, for creating
 * sub-folders and for importing messages. Sub-folders exist on two levels, library folders and the
 * adapters in children_, and a request looks through both before it creates anything. During an
 * import the folder's table saves are held in memory, commits are made when the database asks for
 * them, and the end of the import saves, commits and releases the hold. The store is reached
 * through a weak pointer, so each use has to cope with its absence.
 */
#include "engine/output/PSTAssetFolder.h"

#include <stdexcept>

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include "engine/model/AssetQueryResult.h"
#include "engine/model/FolderType.h"
#include "engine/model/IEmailAsset.h"
#include "engine/model/IProgressPresenter.h"
#include "engine/model/ResultCodes.h"
#include "engine/output/PSTAssetStore.h"
#include "engine/output/PSTEmailAsset.h"
#include "engine/output/PSTFolderClass.h"
#include "engine/output/ProgressMessages.h"
#include "pst/messaging/inline_props.h"
#include "pst/messaging/message.h"
#include "pst/messaging/property_tags.h"
#include "pst/messaging/pst.h"
#include "pst/ndb/ids.h"
#include "pst/ndb/node.h"
#include "pst/util/charset_conversions.h"

// A folder created here ([MS-PST] 2.4.4) is four nodes of one NID index: its
// property context (type 0x02) and its hierarchy, contents and associated
// contents tables (0x0D, 0x0E, 0x0F), each table a copy of the template
// table node 0x60D, 0x60E or 0x60F. The folder's row in its parent's
// hierarchy table (row id = its NID) repeats its name, class, counts and
// PR_SUBFOLDERS.

namespace TobrinxMIMEEngineCommon {
namespace {

const unsigned int kHierarchyTemplateNid = 0x60D;
const unsigned int kContentsTemplateNid = 0x60E;
const unsigned int kAssociatedContentsTemplateNid = 0x60F;

const wchar_t kNoName[] = L"-- NO NAME --";

// The new node gets the template's blocks before it is opened, since a table is read from its
// node's data. The result is not saved here; the caller has to do that.
boost::shared_ptr<pstlib::table_impl> TableFromTemplate(const pstlib::shared_db_ptr& db,
                                                        unsigned int type, unsigned int index,
                                                        unsigned int templateNid) {
  pstlib::node created = db->create_node(db->make_nid(type, index));
  pstlib::node source = db->lookup_node(templateNid);
  created->take_blocks(*source);
  return pstlib::open_table(created);
}

void SetTextCell(pstlib::table_impl& table, unsigned int row, unsigned int tag,
                 const std::wstring& text) {
  table.set_cell_bytes(row, tag, pstlib::wstring_to_bytes(text));
}

}  // namespace

// A missing display name gives an empty name, and a missing container class the type Generic, so
// neither stops the folder from being opened.
PSTAssetFolder::PSTAssetFolder(const boost::shared_ptr<pstlib::folder>& folder,
                               const boost::weak_ptr<IAssetStoreMutable>& store,
                               const boost::shared_ptr<IAssetFolder>& parent)
    : AssetFolderBase(0,
                      folder->get_property_bag()->prop_exists(pstlib::tag_display_name)
                          ? folder->get_property_bag()->read_prop<std::wstring>(pstlib::tag_display_name)
                          : std::wstring(),
                      std::string(), store, parent),
      folder_(folder) {
  pstlib::property_bag& bag = *folder_->get_property_bag();
  ReadCount();
  const boost::shared_ptr<PSTAssetStore> owner = GetPSTStore();
  bag.set_charset(owner ? owner->GetCharset() : pstlib::charset_holder());
  type_ = bag.prop_exists(pstlib::tag_container_class)
              ? FolderTypeOfContainerClass(bag.read_prop<std::wstring>(pstlib::tag_container_class))
              : FolderType::Generic;
}

PSTAssetFolder::~PSTAssetFolder() = default;

// Null when the store is gone or is not a PSTAssetStore.
boost::shared_ptr<PSTAssetStore> PSTAssetFolder::GetPSTStore() const {
  return boost::dynamic_pointer_cast<PSTAssetStore>(store_.lock());
}

void PSTAssetFolder::ReadCount() {
  const pstlib::property_bag& bag = *folder_->get_property_bag();
  count_ =
      bag.prop_exists(pstlib::tag_content_count) ? static_cast<long>(bag.get_value_4(pstlib::tag_content_count)) : 0;
}

// Uses shared_from_this, so the adapter must already be owned by a shared_ptr; the constructor
// could not do this work.
void PSTAssetFolder::LoadSubFolders() {
  if (subFoldersLoaded_) return;
  const boost::shared_ptr<IAssetFolder> self = shared_from_this();
  for (pstlib::folder_iterator it = folder_->subfolder_begin(), end = folder_->subfolder_end();
       it != end; ++it)
    children_.push_back(boost::make_shared<PSTAssetFolder>(*it, store_, self));
  subFoldersLoaded_ = true;
}

long PSTAssetFolder::GetItemCount() const { return count_; }

boost::shared_ptr<IAssetQueryResult> PSTAssetFolder::GetNextAsset() {
  if (!messageCursor_) Rewind();
  // The table's size is asked for at each call, so rows added after the cursor was made are
  // reached too. An empty folder ends here at once, before the cursor is dereferenced.
  if (*messageCursor_->base() >= static_cast<unsigned int>(folder_->get_contents_table()->size()))
    return {};
  const boost::shared_ptr<pstlib::message> message = **messageCursor_;
  ++*messageCursor_;
  return boost::make_shared<AssetQueryResult>(boost::make_shared<PSTEmailAsset>(message), 1);
}

void PSTAssetFolder::Rewind() {
  messageCursor_ = boost::make_shared<pstlib::message_iterator>(folder_->message_begin());
}

// Looks in the library folder's cache first and then compares the display names of the
// sub-folders, exactly and with case; the first match wins. The cache holds weak pointers, so an
// entry whose folder has been released falls through to the search, which renews it.
boost::shared_ptr<pstlib::folder> PSTAssetFolder::FindPSTSubFolder(const std::wstring& name) {
  std::map<std::wstring, boost::weak_ptr<pstlib::folder>>& cache = folder_->child_cache();
  const auto cached = cache.find(name);
  if (cached != cache.end())
    if (const boost::shared_ptr<pstlib::folder> live = cached->second.lock()) return live;
  try {
    for (pstlib::folder_iterator it = folder_->subfolder_begin(), end = folder_->subfolder_end();
         it != end; ++it) {
      const boost::shared_ptr<pstlib::folder> candidate = *it;
      const pstlib::property_bag& bag = *candidate->get_property_bag();
      if (bag.prop_exists(pstlib::tag_display_name) &&
          bag.read_prop<std::wstring>(pstlib::tag_display_name) == name) {
        cache[name] = candidate;
        return candidate;
      }
    }
  } catch (...) {
    // A search that fails counts as not found: the folder is created.
  }
  return {};
}

// Registers the new folder in this folder's hierarchy table, fills its properties and the matching
// row cells with the same values, and then makes its three tables. A value changed in one of the
// two places has to be changed in the other as well. Everything is saved at the end, but not
// committed; that is left to Commit.
boost::shared_ptr<pstlib::folder> PSTAssetFolder::CreatePSTSubFolder(const std::wstring& name,
                                                                     int folderType) {
  const pstlib::shared_db_ptr& db = folder_->get_db();
  const std::wstring containerClass = ContainerClassForFolderType(folderType);

  const unsigned int nid = db->alloc_nid(pstlib::nid_type_normal_folder);
  pstlib::node created = db->create_node(nid);
  created->set_parent_id(folder_->get_id());
  const boost::shared_ptr<pstlib::folder> made = pstlib::make_folder(db, created, folder_);

  const boost::shared_ptr<pstlib::table_impl> siblings = folder_->get_hierarchy_table();
  const unsigned int row = siblings->add_row(nid);

  // This folder now has a child, which its own properties and its row in the table of the folder
  // above must both say. A folder without a parent has no such row.
  pstlib::write_boolean_prop(*folder_->get_property_bag(), pstlib::tag_subfolders, 1);
  const boost::shared_ptr<pstlib::folder>& above = folder_->get_parent();
  if (above) {
    const boost::shared_ptr<pstlib::table_impl> aboveRows = above->get_hierarchy_table();
    aboveRows->set_cell_value(aboveRows->lookup_row(folder_->get_id()), pstlib::tag_subfolders, 1);
    aboveRows->save();
  }

  pstlib::property_bag& bag = *made->get_property_bag();
  bag.write_prop_wstring(pstlib::tag_display_name, name);
  SetTextCell(*siblings, row, pstlib::tag_display_name, name);
  bag.write_prop_wstring(pstlib::tag_container_class, containerClass);
  SetTextCell(*siblings, row, pstlib::tag_container_class, containerClass);
  pstlib::write_long_prop(bag, pstlib::tag_content_count, 0);
  siblings->set_cell_value(row, pstlib::tag_content_count, 0);
  pstlib::write_long_prop(bag, pstlib::tag_content_unread, 0);
  siblings->set_cell_value(row, pstlib::tag_content_unread, 0);
  pstlib::write_boolean_prop(bag, pstlib::tag_subfolders, 0);
  siblings->set_cell_value(row, pstlib::tag_subfolders, 0);

  // The new hierarchy and contents tables are saved here and opened again by
  // the folder on first use; the associated contents table is handed over.
  const unsigned int index = pstlib::get_nid_index(nid);
  // The four nodes share one index and differ in the type, the low five bits of a NID: folder
  // 0x8022 has index 0x401, so its tables are 0x802D, 0x802E and 0x802F.
  const boost::shared_ptr<pstlib::table_impl> hierarchy =
      TableFromTemplate(db, pstlib::nid_type_hierarchy_table, index, kHierarchyTemplateNid);
  const boost::shared_ptr<pstlib::table_impl> contents =
      TableFromTemplate(db, pstlib::nid_type_contents_table, index, kContentsTemplateNid);
  const boost::shared_ptr<pstlib::table_impl> associated = TableFromTemplate(
      db, pstlib::nid_type_associated_contents_table, index, kAssociatedContentsTemplateNid);
  made->set_associated_contents_table(associated);

  folder_->save();
  hierarchy->save();
  contents->save();
  associated->save();
  siblings->save();
  bag.get_node()->save();

  // Entered after the saves, so a creation that throws leaves no entry for a half-made folder.
  folder_->child_cache()[name] = made;
  return made;
}

// Compares library folder objects, not names or ids, so that repeated requests for the same object
// get the same adapter and children_ gains no second one.
boost::shared_ptr<IAssetFolderMutable> PSTAssetFolder::ChildFor(
    const boost::shared_ptr<pstlib::folder>& folder) {
  for (const boost::shared_ptr<IAssetFolderMutable>& child : children_) {
    const boost::shared_ptr<PSTAssetFolder> adapter =
        boost::dynamic_pointer_cast<PSTAssetFolder>(child);
    if (adapter && adapter->GetPSTFolder() == folder) return child;
  }
  const boost::shared_ptr<PSTAssetFolder> made =
      boost::make_shared<PSTAssetFolder>(folder, store_, shared_from_this());
  children_.push_back(made);
  return made;
}

boost::shared_ptr<IAssetFolderMutable> PSTAssetFolder::GetOrCreateSubFolder(
    const std::wstring& name, int folderType) {
  // A folder of this name whose type does not fit gives a null result; no second folder of the
  // same name is created beside it.
  if (const boost::shared_ptr<IAssetFolderMutable> existing = FindSubFolder(name))
    return SubFolderTypeFits(existing->GetType(), folderType)
               ? existing
               : boost::shared_ptr<IAssetFolderMutable>();

  // The placeholder is set before the library search, so a later request with an empty name can
  // find the folder created by an earlier one.
  const std::wstring folderName = name.empty() ? std::wstring(kNoName) : name;
  boost::shared_ptr<pstlib::folder> found = FindPSTSubFolder(folderName);
  if (!found) found = CreatePSTSubFolder(folderName, folderType);
  return ChildFor(found);
}

// Goes through the PST object where there is one, because that knows of held saves; without it the
// folder is saved here first, so that the database commit includes it.
void PSTAssetFolder::Commit(const boost::shared_ptr<IProgressPresenter>& presenter) {
  if (presenter) presenter->SetMessage(kWritingDataToDisk);
  const boost::shared_ptr<PSTAssetStore> store = GetPSTStore();
  if (store && store->GetPST()) {
    store->GetPST()->commit();  // saves this folder first when its saves are held
  } else {
    folder_->save();
    folder_->get_db()->commit(true);
  }
}

// Creates a message, lets the mail item write itself into it, and commits if the database asks for
// it. An item that is not mail or has no content, or a folder whose type has no message class,
// creates nothing and gives NotImported.
int PSTAssetFolder::ImportAsset(const boost::shared_ptr<IAsset>& item,
                                const boost::shared_ptr<IProgressPresenter>& presenter,
                                const boost::shared_ptr<ILogger>&,
                                const boost::shared_ptr<ICancelable>&) {
  const boost::shared_ptr<PSTAssetStore> store = GetPSTStore();
  const std::wstring messageClass = MessageClassForFolderType(type_);
  const boost::shared_ptr<IEmailAsset> mail = boost::dynamic_pointer_cast<IEmailAsset>(item);

  bool converted = false;
  if (!messageClass.empty() && mail && mail->HasContent()) {
    // The folder's tables wait in memory for the commits, until the end of the folder.
    if (store && store->GetPST() && !folder_->saves_held()) store->GetPST()->hold_folder_saves(folder_);
    // Adds the message's row to the contents table at once, which is why each path from here on
    // saves the message, even when the conversion returns false or throws.
    const boost::shared_ptr<pstlib::message> message = folder_->create_message(messageClass);
    try {
      if (mail->HasContent())
        converted = mail->WriteToPSTMessage(store ? store->GetPST().get() : nullptr, message);
    } catch (...) {
      message->save();  // its row is in the contents table: a later commit must find its node
      throw;
    }
    message->save();
  }

  // Done before the size is read below, so that the file on disk includes what this commit wrote.
  if (folder_->get_db()->needs_commit()) Commit(presenter);

  if (!converted) return ImportAssetResult::NotImported;
  // Full from exactly the limit on, the same boundary at which the store provider starts its next
  // file: with a limit of 1000 bytes, 999 gives Imported and 1000 gives ImportedOutputFull.
  if (store && store->GetSizeLimit() != 0 &&
      boost::filesystem::file_size(store->GetPath()) >=
          static_cast<boost::uintmax_t>(store->GetSizeLimit()))
    return ImportAssetResult::ImportedOutputFull;
  return ImportAssetResult::Imported;
}

// The base class runs the import; the steps after it finish the folder and are skipped if it
// throws. The hold on the saves is released after the commit, so the tables kept in memory have
// been written by then.
ImportState PSTAssetFolder::ImportFrom(const boost::shared_ptr<IAssetFolder>& source,
                                       const boost::shared_ptr<IProgressPresenter>& presenter,
                                       const boost::shared_ptr<ILogger>& logger,
                                       const boost::shared_ptr<ICancelable>& cancelable,
                                       ImportState state) {
  const ImportState result =
      AssetFolderBase::ImportFrom(source, presenter, logger, cancelable, state);
  folder_->save();
  Commit(presenter);
  // Saved and committed: what follows (a new sub-folder) saves as it goes.
  const boost::shared_ptr<PSTAssetStore> store = GetPSTStore();
  if (store && store->GetPST()) store->GetPST()->release_folder_saves(folder_);
  // The item count is a stored copy that ImportAsset does not update, so it is read again once the
  // import is over.
  ReadCount();
  return result;
}

void PSTAssetFolder::ReservedOperation() { throw std::runtime_error("Not implemented."); }

bool PSTAssetFolder::IsSupportedFile(const std::string&) {
  throw std::runtime_error("Not implemented.");
}

}  // namespace TobrinxMIMEEngineCommon
