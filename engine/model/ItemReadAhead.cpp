#include "engine/model/ItemReadAhead.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <boost/make_shared.hpp>

#include "engine/model/AssetQueryResult.h"
#include "engine/model/NextFolderReadAhead.h"

namespace TobrinxMIMEEngineCommon {
namespace {

// Items are fetched, and their makings handed over, once this share of the
// items prepared in order has been handed out.
const std::size_t kRefillParts = 4;

// What the caller holds of an item handed out: letting go of it passes the
// item itself (its parsed message, its record) on to be freed by a worker.
struct ReleaseToWorkers {
  boost::shared_ptr<IAsset> item;
  std::shared_ptr<ItemReadAhead::Released> released;
  void operator()(IAsset*) {
    const std::shared_ptr<ItemReadAhead::Released> to = std::move(released);
    const boost::shared_ptr<IAsset> let = std::move(item);
    const std::lock_guard<std::mutex> lock(to->mutex);
    if (to->collecting) to->items.push_back(let);
  }
};

std::vector<boost::shared_ptr<IAsset>> TakeReleased(ItemReadAhead::Released& released, bool collecting) {
  std::vector<boost::shared_ptr<IAsset>> items;
  const std::lock_guard<std::mutex> lock(released.mutex);
  items.swap(released.items);
  released.collecting = collecting;
  return items;
}

PreparationWorkers::Job FreeingOf(std::vector<boost::shared_ptr<IAsset>> items) {
  return [items = std::move(items)]() mutable { items.clear(); };
}

}  // namespace

ItemReadAhead::ItemReadAhead()
    : abandoned_(std::make_shared<std::atomic<bool>>(false)), released_(std::make_shared<Released>()) {}

ItemReadAhead::~ItemReadAhead() {
  abandoned_->store(true);
  StopReading();
}

void ItemReadAhead::StopReading() {
  std::vector<boost::shared_ptr<IAsset>> used = TakeReleased(*released_, false);
  // Any making still unsent is of an item forgotten (Clear) or never asked for.
  unsent_.clear();
  if (workers_ && !used.empty()) {
    unsent_.push_back(FreeingOf(std::move(used)));
    workers_->Run(std::move(unsent_));
    unsent_.clear();
  }
  workers_.reset();
}

void ItemReadAhead::Clear() {
  abandoned_->store(true);
  abandoned_ = std::make_shared<std::atomic<bool>>(false);
  ahead_.clear();
  bytesAhead_ = 0;
  largeBytesPrepared_ = 0;
  cursorEnded_ = false;
  StopReading();
}

bool ItemReadAhead::Fetch(const Cursor& cursor) {
  const std::size_t batch = std::max<std::size_t>(1, kItemsPerThread * workers_->Threads() / kRefillParts);
  if (cursorEnded_ || (!ahead_.empty() && ahead_.size() + batch > kFetchAhead)) return false;
  while (!cursorEnded_ && ahead_.size() < kFetchAhead && (ahead_.empty() || bytesAhead_ < kFetchBytes)) {
    Ahead next;
    try {
      Pending pending = cursor();
      if (!pending.item && !pending.make) {
        cursorEnded_ = true;
        break;
      }
      next.item = std::move(pending.item);
      next.make = std::move(pending.make);
      next.weight = pending.weight;
      next.bytes = pending.bytes;
    } catch (...) {
      next = Ahead();
      next.cursorFailure = std::current_exception();
      cursorEnded_ = true;
    }
    bytesAhead_ += next.bytes;
    ahead_.push_back(std::move(next));
  }
  return true;
}

void ItemReadAhead::HandOver(Ahead& ahead) {
  // Skipped once the items ahead are forgotten; nobody waits for it then.
  using Making = std::packaged_task<boost::shared_ptr<IAsset>()>;
  const auto making = std::make_shared<Making>(std::move(ahead.make));
  ahead.make = nullptr;
  ahead.made = making->get_future();
  unsent_.push_back([abandoned = abandoned_, making] {
    if (!abandoned->load()) (*making)();
  });
  if (ahead.bytes >= kLargeItemBytes) largeBytesPrepared_ += ahead.bytes;
}

void ItemReadAhead::Prepare() {
  std::vector<boost::shared_ptr<IAsset>> used = TakeReleased(*released_, true);
  if (!used.empty()) unsent_.push_back(FreeingOf(std::move(used)));
  const std::size_t window = std::min(ahead_.size(), kItemsPerThread * workers_->Threads());
  for (std::size_t at = 0; at < ahead_.size(); ++at) {
    Ahead& ahead = ahead_[at];
    if (ahead.Prepared()) continue;
    const bool large = ahead.bytes >= kLargeItemBytes;
    if (at == 0 || (at < window && !large) || (large && largeBytesPrepared_ + ahead.bytes <= kLargeBytes))
      HandOver(ahead);
  }
  if (!unsent_.empty()) workers_->TryRun(unsent_);
}

void ItemReadAhead::Start(const Cursor& cursor) {
  if (!ahead_.empty() || cursorEnded_) return;
  workers_ = PreparationWorkers::Shared();
  if (!workers_) return;
  Fetch(cursor);
  Prepare();
}

boost::shared_ptr<IAssetQueryResult> ItemReadAhead::Next(const Cursor& cursor) {
  if (ahead_.empty()) workers_ = PreparationWorkers::Shared();
  if (!workers_) {
    Pending pending = cursor();
    if (!pending.item && pending.make) pending.item = pending.make();
    if (!pending.item) return {};
    return boost::make_shared<AssetQueryResult>(pending.item, pending.weight);
  }

  if (Fetch(cursor) || (!ahead_.empty() && !ahead_.front().Prepared())) Prepare();
  if (ahead_.empty()) {
    cursorEnded_ = false;  // a later call asks the cursor again
    StopReading();
    NextFolderReadAhead::Drained();
    return {};
  }
  Ahead front = std::move(ahead_.front());
  ahead_.pop_front();
  bytesAhead_ -= front.bytes;
  // The last items are all being prepared: the next folder may start.
  if (cursorEnded_ && ahead_.size() < kItemsPerThread * workers_->Threads()) NextFolderReadAhead::Drained();
  if (front.made.valid() && front.bytes >= kLargeItemBytes) largeBytesPrepared_ -= front.bytes;
  if (front.cursorFailure) {
    cursorEnded_ = false;  // as above
    std::rethrow_exception(front.cursorFailure);
  }
  if (!front.item && !unsent_.empty() &&
      front.made.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    workers_->Run(std::move(unsent_));  // the job of this item may be among them
    unsent_.clear();
  }
  const boost::shared_ptr<IAsset> item = front.item ? front.item : front.made.get();
  if (!item) return boost::make_shared<AssetQueryResult>(item, front.weight);
  const boost::shared_ptr<IAsset> held(item.get(), ReleaseToWorkers{item, released_});
  return boost::make_shared<AssetQueryResult>(held, front.weight);
}

}  // namespace TobrinxMIMEEngineCommon
