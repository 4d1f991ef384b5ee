#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "engine/model/IAsset.h"
#include "engine/model/IAssetQueryResult.h"
#include "engine/model/PreparationWorkers.h"

namespace TobrinxMIMEEngineCommon {

// How a source folder's cursor hands out its items prepared ahead: while the
// writer thread puts one item into the PST, the preparation workers read,
// parse, repair and convert the items after it. The cursor itself runs only
// on the thread that calls Next, and Next hands the items out in the
// cursor's order, each prepared, with what the cursor or a preparation threw
// thrown at that item's place: the caller sees what a cursor that prepares
// each item itself would give. Without workers (a thread count of 0) that is
// just what happens: each item is prepared inline by Next. An item made by a
// worker is also freed by one, once the caller lets go of it.
//
// Bounds, so that the memory in flight does not grow with the source:
//   - the cursor is asked at most kFetchAhead items ahead (fetched and not
//     yet handed out), holding together at most kFetchBytes bytes of the
//     source, the first whatever its size;
//   - of those, the first kItemsPerThread per worker thread are prepared
//     (made on a worker), and so are the large ones (kLargeItemBytes or
//     more) beyond them, which take long: as soon as they are fetched, so
//     that they are ready in time; large items are prepared while the large
//     ones being prepared or prepared hold at most kLargeBytes bytes of the
//     source (the first item whatever its size).
// Items are fetched and their preparation handed over a batch at a time,
// with the freeing of the items let go since, so that the writer hands work
// over seldom; and a batch waits for a later call rather than for a worker
// that holds the queue, unless the item asked for is in it.
//
// Used by one thread at a time (the cursor's); not copyable.
class ItemReadAhead {
 public:
  static const std::size_t kItemsPerThread = 4;
  static const std::size_t kFetchAhead = 1024;
  static const unsigned long long kFetchBytes = 256ull << 20;
  static const unsigned long long kLargeItemBytes = 1ull << 20;
  static const unsigned long long kLargeBytes = 24ull << 20;

  // One step of the cursor: the item, or how to make it, with its weight.
  struct Pending {
    // An item the cursor had at hand ...
    boost::shared_ptr<IAsset> item;
    // ... or the expensive making of one (read, parse, repair, convert), run
    // on a worker; it may touch nothing but the item it makes. With neither,
    // the cursor has no item left.
    std::function<boost::shared_ptr<IAsset>()> make;
    long weight = 0;               // progress weight of the query result
    unsigned long long bytes = 0;  // the item's size in the source
  };
  using Cursor = std::function<Pending()>;

  ItemReadAhead();
  ~ItemReadAhead();
  ItemReadAhead(const ItemReadAhead&) = delete;
  ItemReadAhead& operator=(const ItemReadAhead&) = delete;

  // The cursor's next item, prepared; empty at the end of the cursor (a later
  // call asks the cursor again).
  boost::shared_ptr<IAssetQueryResult> Next(const Cursor& cursor);
  // Fetches and hands over the first items as Next would, handing out none:
  // they are prepared before they are asked for. Nothing once items are
  // ahead, or without workers.
  void Start(const Cursor& cursor);
  // Forgets the items ahead, as a rewound cursor must; their preparations
  // that have not begun are skipped.
  void Clear();

  // Items the caller has let go of, to be freed on a worker with the next
  // batch; shared with the holders of the items handed out. While the
  // read-ahead is not reading (its cursor ended, or it was cleared), an item
  // let go is freed at once.
  struct Released {
    std::mutex mutex;
    std::vector<boost::shared_ptr<IAsset>> items;  // guarded by mutex
    bool collecting = false;                        // guarded by mutex
  };

 private:
  struct Ahead {
    boost::shared_ptr<IAsset> item;                     // when it came ready
    std::function<boost::shared_ptr<IAsset>()> make;    // else its making, until handed over
    std::future<boost::shared_ptr<IAsset>> made;        // and then the worker's result
    long weight = 0;
    unsigned long long bytes = 0;
    std::exception_ptr cursorFailure;  // the cursor threw in place of this item
    bool Prepared() const { return item || made.valid() || cursorFailure; }
  };

  // Asks the cursor for items up to the bounds, a batch at a time; true when
  // it did.
  bool Fetch(const Cursor& cursor);
  // Hands the makings due to the workers (see the bounds), with the freeing
  // of the items released, in one batch.
  void Prepare();
  void HandOver(Ahead& ahead);
  // Stops collecting released items and has the workers free those collected.
  void StopReading();

  std::shared_ptr<PreparationWorkers> workers_;  // while items are ahead
  std::deque<Ahead> ahead_;                       // in the cursor's order
  unsigned long long bytesAhead_ = 0;             // of all the items ahead
  unsigned long long largeBytesPrepared_ = 0;     // of the large ones handed over to be made, or made
  bool cursorEnded_ = false;  // the cursor answered empty (or threw) after the items ahead
  // Raised when the items ahead are forgotten, so that their jobs do nothing.
  std::shared_ptr<std::atomic<bool>> abandoned_;
  std::shared_ptr<Released> released_;
  // Jobs not yet handed to the workers, oldest first: the making of the
  // items last fetched, before any older one's.
  std::vector<PreparationWorkers::Job> unsent_;
};

}  // namespace TobrinxMIMEEngineCommon
