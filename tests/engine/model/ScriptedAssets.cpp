/*
 * Gives the tests folders whose items, failures and callbacks are set up in memory. As a source, a
 * TestFolder moves one cursor over its items and hands them out directly or through an
 * ItemReadAhead that calls NextPending. As a destination, it looks up an item's description in the
 * ImportScript, which says what ImportAsset returns or throws and records what came in. Counters
 * such as fetches and rewinds show a test how the folder was used.
 */
#include "tests/engine/model/ScriptedAssets.h"

#include <stdexcept>

#include "engine/model/AssetQueryResult.h"
#include "engine/model/PreparationWorkers.h"

namespace test_assets {

// The text doubles as the item's key in ImportScript::results, so one number must give the same
// text everywhere.
std::wstring ItemDescription(int n) {
  return L"From : Sender " + std::to_wstring(n) + L" <s" + std::to_wstring(n) +
         L"@example.com>\r\nDate : Tue, 14 Jan 2014 10:20:30 +0000\r\nSubject : Item " +
         std::to_wstring(n);
}

void TestFolder::AddItems(int n, long weight) {
  for (int i = 0; i < n; ++i) {
    // Numbering goes on from the items already there: a second call after three items starts at 4.
    const int number = static_cast<int>(items_.size()) + 1;
    items_.push_back(boost::make_shared<AssetQueryResult>(
        boost::make_shared<TestItem>(ItemDescription(number)), weight));
  }
}

long TestFolder::GetItemCount() const {
  long total = 0;
  for (const auto& item : items_) total += item->GetWeight();
  return total;
}

boost::shared_ptr<IAssetQueryResult> TestFolder::GetNextAsset() {
  if (readAhead) {
    // The end of the items isn't counted as a fetch, and neither is an item that throws, as in the
    // plain path below.
    const boost::shared_ptr<IAssetQueryResult> next = readAhead_.Next([this] { return NextPending(); });
    if (next) ++fetches;
    return next;
  }
  if (cursor_ >= items_.size()) return {};
  if (static_cast<int>(cursor_) + 1 == unreadableItem) {
    // Moves past the item before throwing, so that the next call gives the one after it rather
    // than failing here again.
    ++cursor_;
    throw std::runtime_error("unreadable item");
  }
  ++fetches;
  return items_[cursor_++];
}

ItemReadAhead::Pending TestFolder::NextPending() {
  ItemReadAhead::Pending pending;
  if (cursor_ >= items_.size()) return pending;
  const int number = static_cast<int>(++cursor_);
  const bool unreadable = number == unreadableItem;
  // Captures copies and not the folder, so a worker can run it while the cursor moves on. An
  // unreadable item throws here, when it is made, and the error comes out at its place.
  pending.make = [number, unreadable]() -> boost::shared_ptr<IAsset> {
    if (unreadable) throw std::runtime_error("unreadable item");
    return boost::make_shared<TestItem>(ItemDescription(number));
  };
  // The cursor has already advanced, hence the step back to this item's index.
  pending.weight = items_[cursor_ - 1]->GetWeight();
  return pending;
}

void TestFolder::ReadAhead() {
  ++readAheads;
  if (onReadAhead) onReadAhead();
  if (readAhead) readAhead_.Start([this] { return NextPending(); });
}

void TestFolder::Rewind() {
  ++rewinds;
  cursor_ = 0;
  // Without this, items prepared from the old position would still be handed out after the rewind.
  readAhead_.Clear();
}

int TestFolder::ImportAsset(const boost::shared_ptr<IAsset>& item,
                            const boost::shared_ptr<IProgressPresenter>&,
                            const boost::shared_ptr<ILogger>&,
                            const boost::shared_ptr<ICancelable>&) {
  // A folder without a script fails every item.
  if (!script) return 1;
  const std::wstring description = item->GetDescription();
  // Recorded before the result is looked up, so items that fail or throw are in the list too; one
  // that throws doesn't reach afterItem.
  script->imported.push_back(description);
  const auto scripted = script->results.find(description);
  const int result = scripted == script->results.end() ? 0 : scripted->second;
  if (result == ImportScript::kThrow) throw std::runtime_error("scripted failure");
  if (script->afterItem) script->afterItem(description);
  return result;
}

boost::shared_ptr<IAssetFolderMutable> TestFolder::GetOrCreateSubFolder(const std::wstring& name,
                                                                        int folderType) {
  // An existing folder is returned whatever its type; folderType counts only for a new one.
  if (const boost::shared_ptr<IAssetFolderMutable> existing = FindSubFolder(name)) return existing;
  const auto store = boost::dynamic_pointer_cast<AssetStoreBase>(GetStoreMutable());
  const auto child = boost::make_shared<TestFolder>(name, folderType, 0, store, shared_from_this());
  AddSubFolder(child);
  return child;
}

boost::shared_ptr<IAssetFolderMutable> ScriptedProvider::GetDestinationFolder(
    const boost::shared_ptr<IAssetFolder>&) {
  // Goes up even when the answers have run out or the answer throws, so requests counts all calls.
  const std::size_t index = requests++;
  if (index >= answers.size()) return {};
  if (answers[index].throws) throw std::runtime_error("provider failure");
  return answers[index].folder;
}

// The plain cursor comes first because tests take the first mode as the reference for the others.
const PreparationMode kPreparationModes[3] = {
    {"plain cursor", false, 0}, {"read-ahead, inline", true, 0}, {"read-ahead, 4 workers", true, 4}};

ScopedPreparationThreads::ScopedPreparationThreads(unsigned threads) {
  PreparationWorkers::SetThreadCount(threads);
}

ScopedPreparationThreads::~ScopedPreparationThreads() {
  // Goes back to the default count, not to the one set before, so an inner scope would end the
  // setting of an outer one.
  PreparationWorkers::SetThreadCount(PreparationWorkers::DefaultThreadCount());
}

}  // namespace test_assets
