/*
 * Threads draw indices from one shared counter until it reaches count, so a slow item holds up
 * just the thread that has it, and a failure makes them stop drawing.
 */
#include "pst/util/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pstlib {

namespace {

const std::size_t max_threads = 8;

// The result counts the calling thread. hardware_concurrency may return 0, hence the floor of one.
// 100 items at 30 per thread want 3 threads; 20 items give 0, raised to 1.
std::size_t thread_count(std::size_t count, std::size_t min_per_thread) {
  const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  const std::size_t wanted = count / std::max<std::size_t>(1, min_per_thread);
  return std::max<std::size_t>(1, std::min({cores, max_threads, wanted}));
}

}  // namespace

void parallel_for(std::size_t count, std::size_t min_per_thread, const std::function<void(std::size_t)>& work) {
  const std::size_t threads = thread_count(count, min_per_thread);
  if (threads == 1) {
    for (std::size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::atomic<std::size_t> next(0);
  std::atomic<bool> failed(false);
  std::exception_ptr failure;
  std::mutex failure_mutex;
  const auto run = [&] {
    // The flag is tested before an index is drawn, so a drawn index below count is worked on even
    // if another thread fails meanwhile.
    for (std::size_t i; !failed.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < count;) {
      try {
        work(i);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failure_mutex);
        if (!failure) failure = std::current_exception();
        failed.store(true);
      }
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  try {
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(run);
  } catch (const std::system_error&) {
    // No thread to be had: the ones started and this one do the work.
  }
  run();
  for (std::thread& helper : helpers) helper.join();
  // The joins above make failure readable here without the mutex.
  if (failure) std::rethrow_exception(failure);
}

}  // namespace pstlib
