#include <atomic>
#include <chrono>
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

// A cursor over items 1..count, each `bytes` long; the cursor itself throws
// at item `cursorFails`, the making of item `makingFails` throws.
struct ScriptedCursor {
  int count = 0;
  unsigned long long bytes = 0;
  int cursorFails = 0;
  int makingFails = 0;
  int next = 1;
  int produced = 0;

  ItemReadAhead::Pending operator()() {
    ItemReadAhead::Pending pending;
    if (next > count) return pending;
    const int number = next++;
    if (number == cursorFails) throw std::runtime_error("cursor failure " + std::to_string(number));
    ++produced;
    const bool fails = number == makingFails;
    pending.make = [number, fails]() -> boost::shared_ptr<IAsset> {
      if (fails) throw std::runtime_error("making failure " + std::to_string(number));
      // Some items take a while, so that workers finish out of order.
      if (number % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      return boost::make_shared<CountedItem>(number);
    };
    pending.weight = number;
    pending.bytes = bytes;
    return pending;
  }
};

int Number(const boost::shared_ptr<IAssetQueryResult>& result) {
  return std::stoi(boost::dynamic_pointer_cast<CountedItem>(result->GetAsset())->GetDescription());
}

// A source of many items: every item in the cursor's order with its weight,
// made on a worker, never more ahead (fetched and not yet handed out) than
// the bound, and the items alive (ahead, and let go but not yet freed, which
// goes a batch at a time) within a fixed number, whatever the item count.
TEST(ItemReadAhead, HandsOutEveryItemInOrderWithinTheBound) {
  const unsigned threads = 4;
  const ScopedPreparationThreads workers(threads);
  const std::size_t bound = ItemReadAhead::kItemsPerThread * threads;
  ScriptedCursor script;
  script.count = 10000;
  ItemReadAhead readAhead;
  int handedOut = 0, mostAhead = 0, mostAlive = 0;
  const ItemReadAhead::Cursor cursor = [&] {
    ItemReadAhead::Pending pending = script();
    mostAhead = std::max(mostAhead, script.produced - handedOut);
    mostAlive = std::max(mostAlive, g_liveItems.load());
    return pending;
  };
  for (;;) {
    const boost::shared_ptr<IAssetQueryResult> result = readAhead.Next(cursor);
    if (!result) break;
    ++handedOut;
    ASSERT_EQ(Number(result), handedOut);
    ASSERT_EQ(result->GetWeight(), handedOut);
    EXPECT_NE(boost::dynamic_pointer_cast<CountedItem>(result->GetAsset())->madeOn, std::this_thread::get_id());
  }
  EXPECT_EQ(handedOut, script.count);
  EXPECT_EQ(mostAhead, static_cast<int>(bound)) << "reads ahead, to the bound and no further";
  EXPECT_LE(mostAlive, 2 * static_cast<int>(bound));
  EXPECT_FALSE(readAhead.Next(cursor)) << "an ended cursor stays ended";
}

TEST(ItemReadAhead, LargeItemsAreFewerAhead) {
  const ScopedPreparationThreads workers(4);
  for (const unsigned long long bytes : {ItemReadAhead::kBytesAhead / 2, ItemReadAhead::kBytesAhead * 3}) {
    ScriptedCursor script;
    script.count = 20;
    script.bytes = bytes;
    ItemReadAhead readAhead;
    int handedOut = 0, mostAhead = 0;
    const ItemReadAhead::Cursor cursor = [&] {
      ItemReadAhead::Pending pending = script();
      mostAhead = std::max(mostAhead, script.produced - handedOut);
      return pending;
    };
    while (readAhead.Next(cursor)) ++handedOut;
    EXPECT_EQ(handedOut, 20);
    // Half the budget each: two ahead; over the budget: one at a time.
    EXPECT_EQ(mostAhead, bytes < ItemReadAhead::kBytesAhead ? 2 : 1) << bytes;
  }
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

}  // namespace
