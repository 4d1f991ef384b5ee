#pragma once

// Doubles and readers for the output tests: a scripted source store and
// folders with items that fill a PST message with a subject (or fail, or
// commit the file as a full pending batch would), and a reader that opens a
// written PST again with a fresh database.

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "engine/model/AssetFolderBase.h"
#include "engine/model/AssetStoreBase.h"
#include "engine/model/EmailAssetBase.h"
#include "engine/model/IProgressPresenter.h"
#include "pst/messaging/folder.h"
#include "pst/ndb/db_context.h"

namespace output_test {

using namespace TobrinxMIMEEngineCommon;

// The templates the build makes.
std::string UnicodeTemplate();
std::string AnsiTemplate();

class SourceStore final : public AssetStoreBase {
 public:
  explicit SourceStore(const std::wstring& name) : AssetStoreBase("/source", name, 0) {}
  int Load(const boost::shared_ptr<IProgressPresenter>&, const boost::shared_ptr<ICancelable>&,
           const boost::shared_ptr<ILogger>&, bool, bool) override {
    loaded_ = true;
    return 0;
  }
  bool SupportsFolderType(int) const override { return true; }
  void SetRoot(const boost::shared_ptr<IAssetFolderMutable>& root) { root_ = root; }
};

// What a scripted item does when asked to fill a PST message.
enum class ItemAction {
  Convert,        // writes its subject, answers true
  Fail,           // writes its subject, answers false
  ConvertCommit,  // as Convert with a body larger than the template, then commits the PST
                  // (as a full batch of pending blocks would): the file grows
  NoContent,      // HasContent false
  Throw,          // writes its subject, then throws std::runtime_error
};

class ScriptedItem final : public EmailAssetBase {
 public:
  ScriptedItem(const std::wstring& subject, ItemAction action);
  bool HasContent() const override { return action_ != ItemAction::NoContent; }
  bool WriteAsMbox(std::ostream&) override { return false; }
  bool WriteMime(std::ostream&) override { return false; }
  bool WriteToPSTMessage(pstlib::pst* pst,
                         const boost::shared_ptr<pstlib::message>& message) override;
  int writes = 0;

 private:
  std::wstring subject_;
  ItemAction action_;
};

class SourceFolder final : public AssetFolderBase {
 public:
  SourceFolder(const std::wstring& name, int type, const boost::shared_ptr<SourceStore>& store,
               const boost::shared_ptr<IAssetFolder>& parent = {})
      : AssetFolderBase(0, name, "", store, parent) {
    type_ = type;
  }
  // Items "<prefix> 1" ... "<prefix> n"; `actions` overrides by number.
  void AddItems(const std::wstring& prefix, int n, const std::map<int, ItemAction>& actions = {});
  // One item of weight 1 after the others.
  void AddItem(const boost::shared_ptr<IAsset>& item);
  long GetItemCount() const override { return static_cast<long>(items_.size()); }
  boost::shared_ptr<IAssetQueryResult> GetNextAsset() override;
  void Rewind() override { cursor_ = 0; }
  void ReservedOperation() override { throw std::runtime_error("Not implemented."); }
  bool IsSupportedFile(const std::string&) override { return false; }

 private:
  std::vector<boost::shared_ptr<IAssetQueryResult>> items_;
  std::size_t cursor_ = 0;
};

// A child of `parent` (same store) added to its children.
boost::shared_ptr<SourceFolder> AddSourceFolder(const boost::shared_ptr<AssetFolderBase>& parent,
                                                const std::wstring& name, int type);

class RecordingPresenter final : public IProgressPresenter {
 public:
  void SetCurrentTotal(long) override {}
  void SetOverallTotal(long) override {}
  void Advance(long) override {}
  void SetCurrentLabel(const std::wstring&) override {}
  void SetOverallFoldersLabel(const std::wstring&) override {}
  void SetMessage(const std::wstring& text) override { messages.push_back(text); }
  void SetFilePath(const std::wstring& text) override { filePaths.push_back(text); }
  std::vector<std::wstring> messages;
  std::vector<std::wstring> filePaths;
};

// A written PST opened again, as an outside reader would see it.
struct PstTree {
  std::wstring storeName;  // PR_DISPLAY_NAME_W of the message store
  // One entry per folder below the top folder: its path from the top
  // joined by " > " ("A > INBOX"), class, counts and the subjects of its
  // messages in row order.
  struct Folder {
    std::wstring containerClass;
    unsigned int contentCount = 0;
    unsigned int unreadCount = 0;
    std::vector<std::wstring> subjects;
  };
  std::map<std::wstring, Folder> folders;
};
PstTree ReadPstTree(const std::string& path);

// pstcheck.py's and the readers' verdicts, and whether pst-extractor reads
// what libpff reads; empty strings when they pass or the shared tools are
// absent, else what they printed.
std::string CheckWithOutsideTools(const std::string& path);

}  // namespace output_test
