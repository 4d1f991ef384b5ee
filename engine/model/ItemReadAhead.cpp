#include "engine/model/ItemReadAhead.h"

#include <utility>

#include <boost/make_shared.hpp>

#include "engine/model/AssetQueryResult.h"

namespace TobrinxMIMEEngineCommon {

ItemReadAhead::ItemReadAhead() : abandoned_(std::make_shared<std::atomic<bool>>(false)) {}

ItemReadAhead::~ItemReadAhead() { abandoned_->store(true); }

void ItemReadAhead::Clear() {
  abandoned_->store(true);
  abandoned_ = std::make_shared<std::atomic<bool>>(false);
  ahead_.clear();
  bytesAhead_ = 0;
  cursorEnded_ = false;
  workers_.reset();
}

void ItemReadAhead::FillAhead(const Cursor& cursor) {
  const std::size_t most = kItemsPerThread * workers_->Threads();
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
        workers_->Submit([abandoned = abandoned_, making] {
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
}

namespace {

// What the consumer holds of an item handed out: when it lets go, the item
// itself (its parsed message, its record) is freed on a worker.
struct DisposeOnWorker {
  boost::shared_ptr<IAsset> item;
  std::shared_ptr<PreparationWorkers> workers;
  void operator()(IAsset*) {
    const std::shared_ptr<PreparationWorkers> by = std::move(workers);
    by->Dispose(std::move(item));
  }
};

boost::shared_ptr<IAsset> HandOut(const boost::shared_ptr<IAsset>& item,
                                  const std::shared_ptr<PreparationWorkers>& workers) {
  if (!item) return item;
  return boost::shared_ptr<IAsset>(item.get(), DisposeOnWorker{item, workers});
}

}  // namespace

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
    workers_.reset();
    return {};
  }
  Ahead front = std::move(ahead_.front());
  ahead_.pop_front();
  bytesAhead_ -= front.bytes;
  if (front.cursorFailure) {
    cursorEnded_ = false;  // as above
    std::rethrow_exception(front.cursorFailure);
  }
  const boost::shared_ptr<IAsset> item = front.item ? front.item : front.made.get();
  return boost::make_shared<AssetQueryResult>(HandOut(item, workers_), front.weight);
}

}  // namespace TobrinxMIMEEngineCommon
