#pragma once

// Test doubles for the asset model: a store, a source folder with scripted
// items, a destination folder whose imports follow a script, and recording
// presenter, logger, cancel flag and output provider.

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "engine/model/AssetFolderBase.h"
#include "engine/model/AssetStoreBase.h"
#include "engine/model/EmailAssetBase.h"
#include "engine/model/ICancelable.h"
#include "engine/model/ILogger.h"
#include "engine/model/IOutputStoreProvider.h"
#include "engine/model/IProgressPresenter.h"
#include "engine/model/ItemReadAhead.h"

namespace test_assets {

using namespace TobrinxMIMEEngineCommon;

class TestStore final : public AssetStoreBase {
 public:
  TestStore(const std::string& path, const std::wstring& name)
      : AssetStoreBase(path, name, StoreTypeForTests) {}
  int Load(const boost::shared_ptr<IProgressPresenter>&, const boost::shared_ptr<ICancelable>&,
           const boost::shared_ptr<ILogger>&, bool, bool) override {
    loaded_ = true;
    return 0;
  }
  bool SupportsFolderType(int) const override { return true; }
  void SetRoot(const boost::shared_ptr<IAssetFolderMutable>& root) { root_ = root; }

  static const int StoreTypeForTests = 0;
};

class TestItem final : public EmailAssetBase {
 public:
  explicit TestItem(const std::wstring& description) { description_ = description; }
  bool HasContent() const override { return true; }
  bool WriteAsMbox(std::ostream&) override { return false; }
  bool WriteMime(std::ostream&) override { return false; }
  bool WriteToPSTMessage(pstlib::pst*, const boost::shared_ptr<pstlib::message>&) override {
    return false;
  }
};

// The description of item `n` (1-based) of a scripted source.
std::wstring ItemDescription(int n);

// What a destination does with each item, by description; items not listed
// are imported (0). `kThrow` makes ImportAsset throw.
struct ImportScript {
  static const int kThrow = -1;
  std::map<std::wstring, int> results;
  std::vector<std::wstring> imported;  // every description handed to ImportAsset, in order
  std::function<void(const std::wstring&)> afterItem;  // e.g. to raise a cancel flag
};

// A folder with items (source) and a scripted ImportAsset (destination);
// GetOrCreateSubFolder finds or creates children of the same class.
class TestFolder final : public AssetFolderBase {
 public:
  TestFolder(const std::wstring& name, int type, long count,
             const boost::shared_ptr<AssetStoreBase>& store,
             const boost::shared_ptr<IAssetFolder>& parent = {}, const std::string& path = "")
      : AssetFolderBase(count, name, path, store, parent) {
    type_ = type;
  }

  // Source side.
  void AddItems(int n, long weight = 1);
  long GetItemCount() const override;
  boost::shared_ptr<IAssetQueryResult> GetNextAsset() override;
  void Rewind() override;
  void ReadAhead() override;
  int rewinds = 0;
  int readAheads = 0;
  std::function<void()> onReadAhead;  // called by ReadAhead
  int fetches = 0;  // GetNextAsset calls that returned an item
  // Items come through an ItemReadAhead, each made by a preparation job as
  // the Apple Mail and mbox folders make theirs, instead of straight from
  // the cursor.
  bool readAhead = false;
  // Item n (1-based) cannot be read: its making throws, or without the
  // read-ahead the cursor throws when it reaches it; 0 for none.
  int unreadableItem = 0;

  // Destination side.
  boost::shared_ptr<ImportScript> script;
  int ImportAsset(const boost::shared_ptr<IAsset>& item,
                  const boost::shared_ptr<IProgressPresenter>& presenter,
                  const boost::shared_ptr<ILogger>& logger,
                  const boost::shared_ptr<ICancelable>& cancelable) override;
  boost::shared_ptr<IAssetFolderMutable> GetOrCreateSubFolder(const std::wstring& name,
                                                              int folderType) override;

  void ReservedOperation() override { throw std::runtime_error("Not implemented."); }
  bool IsSupportedFile(const std::string&) override { return false; }

 private:
  ItemReadAhead::Pending NextPending();

  std::vector<boost::shared_ptr<IAssetQueryResult>> items_;
  std::size_t cursor_ = 0;
  ItemReadAhead readAhead_;
};

// How a test source hands out its items: straight from its cursor, through
// a read-ahead making each inline (the one-thread run), or through one whose
// preparation workers make them. The tables of the import loop and the
// export driver run each case in all three and expect the same.
struct PreparationMode {
  const char* name;
  bool readAhead;    // TestFolder::readAhead
  unsigned threads;  // for a ScopedPreparationThreads
};
extern const PreparationMode kPreparationModes[3];

// The preparation workers' thread count for a scope: 0 for the one-thread
// run; the default again at its end.
class ScopedPreparationThreads {
 public:
  explicit ScopedPreparationThreads(unsigned threads);
  ~ScopedPreparationThreads();
  ScopedPreparationThreads(const ScopedPreparationThreads&) = delete;
  ScopedPreparationThreads& operator=(const ScopedPreparationThreads&) = delete;
};

// Records every call as "<Operation> <argument>"; a call whose record begins
// with `throwOn` throws after it is recorded.
class RecordingPresenter final : public IProgressPresenter {
 public:
  void SetCurrentTotal(long total) override { Record(L"CurrentTotal " + std::to_wstring(total)); }
  void SetOverallTotal(long total) override { Record(L"OverallTotal " + std::to_wstring(total)); }
  void Advance(long weight) override { Record(L"Advance " + std::to_wstring(weight)); }
  void SetCurrentLabel(const std::wstring& text) override { Record(L"CurrentLabel " + text); }
  void SetOverallFoldersLabel(const std::wstring& text) override {
    Record(L"FoldersLabel " + text);
  }
  void SetMessage(const std::wstring& text) override { Record(L"Message " + text); }
  void SetFilePath(const std::wstring& text) override { Record(L"FilePath " + text); }

  std::vector<std::wstring> calls;
  std::wstring throwOn;

 private:
  void Record(const std::wstring& call) {
    calls.push_back(call);
    if (!throwOn.empty() && call.compare(0, throwOn.size(), throwOn) == 0)
      throw std::runtime_error("presenter failure");
  }
};

class RecordingLogger final : public ILogger {
 public:
  void Log(const std::wstring& text, bool toBrief, bool toFile) override {
    if (toBrief) brief += text;
    if (toFile) file += text;
  }
  void Flush() override { flushedFile = file; }

  std::wstring brief;
  std::wstring file;
  std::wstring flushedFile;  // the file text as of the last Flush
};

class CancelFlag final : public ICancelable {
 public:
  bool IsCancelled() const override {
    ++asked;
    return raised;
  }
  bool raised = false;
  mutable int asked = 0;
};

// Hands out the scripted destinations in turn; an empty entry is "no
// destination"; a `throws` entry makes the request throw.
class ScriptedProvider final : public IOutputStoreProvider {
 public:
  struct Answer {
    boost::shared_ptr<IAssetFolderMutable> folder;
    bool throws = false;
  };
  boost::shared_ptr<IAssetFolderMutable> GetDestinationFolder(
      const boost::shared_ptr<IAssetFolder>& source) override;
  std::string GetOutputPath() const override {
    if (outputPathThrows) throw std::runtime_error("output path failure");
    return outputPath;
  }

  std::vector<Answer> answers;
  std::size_t requests = 0;
  std::string outputPath = "/out/Exported PST Files";
  bool outputPathThrows = false;
};

}  // namespace test_assets
