#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/model/EmailAssetBase.h"
#include "engine/model/ItemReadAhead.h"
#include "engine/model/PreparationWorkers.h"
#include "tests/engine/model/ScriptedAssets.h"

namespace {

using namespace TobrinxMIMEEngineCommon;
using test_assets::ScopedPreparationThreads;

std::atomic<int> g_liveItems{0};

// An item that counts the live ones and remembers the thread that made it.
class CountedItem final : public EmailAssetBase {
 public:
  explicit CountedItem(int number) : madeOn(std::this_thread::get_id()) {
    description_ = std::to_wstring(number);
    ++g_liveItems;
  }
  ~CountedItem() override { --g_liveItems; }
  bool HasContent() const override { return true; }
  bool WriteAsMbox(std::ostream&) override { return false; }
  bool WriteMime(std::ostream&) override { return false; }
  bool WriteToPSTMessage(pstlib::pst*, const boost::shared_ptr<pstlib::message>&) override { return false; }
  const std::thread::id madeOn;
};

// A cursor over items 1..count, each `bytes` long (item `largeItem` of
// `largeBytes`); the cursor itself throws at item `cursorFails`, the making of
// item `makingFails` throws. Counts what it gives and what is being made.
struct ScriptedCursor {
  int count = 0;
  unsigned long long bytes = 0;
  int largeItem = 0;
  unsigned long long largeBytes = 0;
  int cursorFails = 0;
  int makingFails = 0;
  int next = 1;
  int produced = 0;
  std::atomic<int>* handedOut = nullptr;  // when given: the making of each item records
  std::atomic<int>* mostMade = nullptr;   // how far ahead of it the makings run
  std::atomic<int>* largeMadeAt = nullptr;  // and what was handed out when the large item's began

  ItemReadAhead::Pending operator()() {
    ItemReadAhead::Pending pending;
    if (next > count) return pending;
    const int number = next++;
    if (number == cursorFails) throw std::runtime_error("cursor failure " + std::to_string(number));
    ++produced;
    const bool fails = number == makingFails;
    std::atomic<int>* handed = handedOut;
    std::atomic<int>* most = mostMade;
    std::atomic<int>* largeAt = number == largeItem ? largeMadeAt : nullptr;
    pending.make = [number, fails, handed, most, largeAt]() -> boost::shared_ptr<IAsset> {
      if (handed) {
        const int ahead = number - handed->load();
        for (int seen = most->load(); ahead > seen && !most->compare_exchange_weak(seen, ahead);) {
        }
        if (largeAt) largeAt->store(handed->load());
      }
      if (fails) throw std::runtime_error("making failure " + std::to_string(number));
      // Some items take a while, so that workers finish out of order.
      if (number % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      return boost::make_shared<CountedItem>(number);
    };
    pending.weight = number;
    pending.bytes = number == largeItem ? largeBytes : bytes;
    return pending;
  }
};

// A scripted cursor over `count` items that records how far its makings run ahead.
ScriptedCursor CountingCursor(int count, std::atomic<int>& handedOut, std::atomic<int>& mostMade) {
  ScriptedCursor script;
  script.count = count;
  script.handedOut = &handedOut;
  script.mostMade = &mostMade;
  return script;
}

int Number(const boost::shared_ptr<IAssetQueryResult>& result) {
  return std::stoi(boost::dynamic_pointer_cast<CountedItem>(result->GetAsset())->GetDescription());
}

// A source of many items: every item in the cursor's order with its weight,
// made on a worker; the cursor asked up to its bound ahead and no further,
// the items made in order no further ahead than theirs, and the items alive
// (made, and let go but not yet freed, which goes a batch at a time) within a
// fixed number, whatever the item count.
TEST(ItemReadAhead, HandsOutEveryItemInOrderWithinTheBounds) {
  const unsigned threads = 4;
  const ScopedPreparationThreads workers(threads);
  const int window = static_cast<int>(ItemReadAhead::kItemsPerThread * threads);
  std::atomic<int> handedOut{0}, mostMade{0};
  ScriptedCursor script = CountingCursor(10000, handedOut, mostMade);
  ItemReadAhead readAhead;
  int mostFetched = 0, mostAlive = 0;
  const ItemReadAhead::Cursor cursor = [&] {
    ItemReadAhead::Pending pending = script();
    mostFetched = std::max(mostFetched, script.produced - handedOut.load());
    mostAlive = std::max(mostAlive, g_liveItems.load());
    return pending;
  };
  for (;;) {
    const boost::shared_ptr<IAssetQueryResult> result = readAhead.Next(cursor);
    if (!result) break;
    ASSERT_EQ(Number(result), handedOut + 1);
    ASSERT_EQ(result->GetWeight(), handedOut + 1);
    EXPECT_NE(boost::dynamic_pointer_cast<CountedItem>(result->GetAsset())->madeOn, std::this_thread::get_id());
    ++handedOut;
  }
  EXPECT_EQ(handedOut, script.count);
  EXPECT_EQ(mostFetched, static_cast<int>(ItemReadAhead::kFetchAhead)) << "asks ahead, to the bound and no further";
  EXPECT_LE(mostMade, window);
  EXPECT_LE(mostAlive, 2 * window);
  EXPECT_FALSE(readAhead.Next(cursor)) << "an ended cursor stays ended";
}

// Large items are few ahead; one far ahead is made as soon as it is seen,
// since its making takes longer than the items before it give it.
TEST(ItemReadAhead, LargeItemsAreFewAndEarly) {
  const ScopedPreparationThreads workers(4);
  struct Case {
    unsigned long long bytes;
    int made;  // at most ahead
  };
  const Case cases[] = {{ItemReadAhead::kLargeBytes / 2, 2}, {ItemReadAhead::kLargeBytes * 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::atomic<int> handedOut{0}, mostMade{0};
    // More items than the fetch budget holds.
    const int count = static_cast<int>(ItemReadAhead::kFetchBytes / c.bytes) * 2 + 4;
    ScriptedCursor script = CountingCursor(count, handedOut, mostMade);
    script.bytes = c.bytes;
    ItemReadAhead readAhead;
    int mostFetched = 0;
    const ItemReadAhead::Cursor cursor = [&] {
      ItemReadAhead::Pending pending = script();
      mostFetched = std::max(mostFetched, script.produced - handedOut.load());
      return pending;
    };
    while (readAhead.Next(cursor)) ++handedOut;
    EXPECT_EQ(handedOut, count);
    // Up to the fetch budget, the last one crossing it; the first whatever its size.
    EXPECT_EQ(mostFetched, static_cast<int>((ItemReadAhead::kFetchBytes + c.bytes - 1) / c.bytes));
    EXPECT_EQ(mostMade, c.made);
  }

  std::atomic<int> handedOut{0}, mostMade{0}, largeMadeAt{-1};
  ScriptedCursor script = CountingCursor(300, handedOut, mostMade);
  script.largeItem = 200;
  script.largeBytes = 2 * ItemReadAhead::kLargeItemBytes;
  script.largeMadeAt = &largeMadeAt;
  ItemReadAhead readAhead;
  const ItemReadAhead::Cursor cursor = std::ref(script);
  while (readAhead.Next(cursor)) ++handedOut;
  EXPECT_EQ(handedOut, 300);
  EXPECT_GE(largeMadeAt, 0);
  EXPECT_LT(largeMadeAt, 200 - static_cast<int>(ItemReadAhead::kItemsPerThread * 4));
}

// What the cursor or a making throws comes out at that item's place, and
// the cursor goes on after it, with workers as without.
TEST(ItemReadAhead, ThrowsAtTheItemsPlace) {
  for (const unsigned threads : {0u, 4u}) {
    SCOPED_TRACE(threads);
    const ScopedPreparationThreads workers(threads);
    ScriptedCursor script;
    script.count = 8;
    script.makingFails = 3;
    script.cursorFails = 6;
    ItemReadAhead readAhead;
    const ItemReadAhead::Cursor cursor = std::ref(script);
    std::vector<std::string> outcomes;
    for (int call = 0; call < 9; ++call) {
      try {
        const boost::shared_ptr<IAssetQueryResult> result = readAhead.Next(cursor);
        outcomes.push_back(result ? std::to_string(Number(result)) : "end");
      } catch (const std::runtime_error& e) {
        outcomes.push_back(e.what());
      }
    }
    const std::vector<std::string> expected = {"1", "2", "making failure 3", "4", "5", "cursor failure 6",
                                               "7", "8", "end"};
    EXPECT_EQ(outcomes, expected);
  }
}

TEST(ItemReadAhead, ClearForgetsTheItemsAhead) {
  for (const unsigned threads : {0u, 4u}) {
    SCOPED_TRACE(threads);
    const ScopedPreparationThreads workers(threads);
    ScriptedCursor script;
    script.count = 50;
    ItemReadAhead readAhead;
    const ItemReadAhead::Cursor cursor = std::ref(script);
    ASSERT_EQ(Number(readAhead.Next(cursor)), 1);
    ASSERT_EQ(Number(readAhead.Next(cursor)), 2);
    readAhead.Clear();
    script.next = 1;  // the cursor is rewound with it
    EXPECT_EQ(Number(readAhead.Next(cursor)), 1);
    if (threads == 0) {
      EXPECT_EQ(script.produced, 3) << "made inline, one at a time";
    }
  }
}

// Start prepares the first items before anything is asked for; Next then
// hands out every item, the started ones among them, in the cursor's order.
TEST(ItemReadAhead, StartPreparesTheFirstItemsBeforeTheyAreAskedFor) {
  const ScopedPreparationThreads workers(2);
  std::atomic<int> handedOut{0}, mostMade{0};
  ScriptedCursor script = CountingCursor(40, handedOut, mostMade);
  ItemReadAhead readAhead;
  const ItemReadAhead::Cursor cursor = std::ref(script);
  readAhead.Start(cursor);
  readAhead.Start(cursor);  // once started, a second start changes nothing
  for (int waited = 0; mostMade.load() == 0 && waited < 5000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GT(mostMade.load(), 0);
  EXPECT_EQ(handedOut.load(), 0);
  for (int expected = 1; expected <= 40; ++expected) {
    const boost::shared_ptr<IAssetQueryResult> next = readAhead.Next(cursor);
    ASSERT_TRUE(next);
    EXPECT_EQ(Number(next), expected);
    ++handedOut;
  }
  EXPECT_FALSE(readAhead.Next(cursor));
}

}  // namespace
