#include <atomic>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "pst/util/parallel_for.h"

namespace {

// Every item is worked on exactly once, whether the calling thread works
// alone (few items) or with helpers; none at all for no items.
TEST(ParallelFor, WorksOnEveryItemOnce) {
  for (const std::size_t count : {std::size_t(0), std::size_t(3), std::size_t(10000)}) {
    SCOPED_TRACE(count);
    std::vector<std::atomic<int>> calls(count);
    pstlib::parallel_for(count, 16, [&](std::size_t i) { ++calls[i]; });
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(calls[i].load(), 1) << "item " << i;
  }
}

// A failing item's exception reaches the caller once every thread has
// stopped; items not started by then are skipped.
TEST(ParallelFor, RaisesTheFirstFailureAfterEveryThreadStopped) {
  std::atomic<int> running{0}, done{0};
  EXPECT_THROW(pstlib::parallel_for(10000, 16,
                                    [&](std::size_t i) {
                                      ++running;
                                      if (i == 50) throw std::runtime_error("item 50");
                                      ++done;
                                      --running;
                                    }),
               std::runtime_error);
  EXPECT_EQ(running.load(), 1);  // only the failed item never finished
  EXPECT_LT(done.load(), 10000);
}

}  // namespace
