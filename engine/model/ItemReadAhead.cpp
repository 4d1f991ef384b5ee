#include "engine/model/ItemReadAhead.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <boost/make_shared.hpp>

#include "engine/model/AssetQueryResult.h"

namespace TobrinxMIMEEngineCommon {
namespace {

// The items ahead are topped up once this share of the bound is free.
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
  cursorEnded_ = false;
  StopReading();
}

void ItemReadAhead::FillAhead(const Cursor& cursor) {
  const std::size_t most = kItemsPerThread * workers_->Threads();
  const std::size_t batch = std::max<std::size_t>(1, most / kRefillParts);
  if (cursorEnded_ || (!ahead_.empty() && ahead_.size() + batch > most)) return;

  std::vector<PreparationWorkers::Job>& jobs = unsent_;
  std::vector<boost::shared_ptr<IAsset>> used = TakeReleased(*released_, true);
  if (!used.empty()) jobs.push_back(FreeingOf(std::move(used)));
  while (!cursorEnded_ && ahead_.size() < most && (ahead_.empty() || bytesAhead_ < kBytesAhead)) {
    Ahead next;
    try {
      Pending pending = cursor();
      if (!pending.item && !pending.make) {
        cursorEnded_ = true;
        break;
      }
      next.weight = pending.weight;
      next.bytes = pending.bytes;
      if (pending.item) {
        next.item = std::move(pending.item);
      } else {
        // Skipped once the items ahead are forgotten; nobody waits for it then.
        using Making = std::packaged_task<boost::shared_ptr<IAsset>()>;
        const auto making = std::make_shared<Making>(std::move(pending.make));
        next.made = making->get_future();
        jobs.push_back([abandoned = abandoned_, making] {
          if (!abandoned->load()) (*making)();
        });
      }
    } catch (...) {
      next = Ahead();
      next.cursorFailure = std::current_exception();
      cursorEnded_ = true;
    }
    bytesAhead_ += next.bytes;
    ahead_.push_back(std::move(next));
  }
  if (!jobs.empty()) workers_->TryRun(jobs);
}

boost::shared_ptr<IAssetQueryResult> ItemReadAhead::Next(const Cursor& cursor) {
  if (ahead_.empty()) workers_ = PreparationWorkers::Shared();
  if (!workers_) {
    Pending pending = cursor();
    if (!pending.item && pending.make) pending.item = pending.make();
    if (!pending.item) return {};
    return boost::make_shared<AssetQueryResult>(pending.item, pending.weight);
  }

  FillAhead(cursor);
  if (ahead_.empty()) {
    cursorEnded_ = false;  // a later call asks the cursor again
    StopReading();
    return {};
  }
  Ahead front = std::move(ahead_.front());
  ahead_.pop_front();
  bytesAhead_ -= front.bytes;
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
