#include "engine/model/PreparationWorkers.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace TobrinxMIMEEngineCommon {
namespace {

const unsigned kMinimumThreads = 2;
// Jobs queued for each thread: enough that no thread waits for the next
// while the cursor hands out items.
const std::size_t kJobsPerThread = 4;
// No count set: DefaultThreadCount.
const int kCountNotSet = -1;

std::mutex g_sharedMutex;
int g_threadCount = kCountNotSet;                // guarded by g_sharedMutex
std::shared_ptr<PreparationWorkers> g_shared;  // guarded by g_sharedMutex; made on first use

}  // namespace

unsigned PreparationWorkers::DefaultThreadCount() {
  return std::max(kMinimumThreads, std::thread::hardware_concurrency());
}

void PreparationWorkers::SetThreadCount(unsigned count) {
  std::lock_guard<std::mutex> lock(g_sharedMutex);
  if (g_threadCount == static_cast<int>(count)) return;
  g_threadCount = static_cast<int>(count);
  g_shared.reset();
}

unsigned PreparationWorkers::ThreadCount() {
  std::lock_guard<std::mutex> lock(g_sharedMutex);
  return g_threadCount == kCountNotSet ? DefaultThreadCount() : static_cast<unsigned>(g_threadCount);
}

std::shared_ptr<PreparationWorkers> PreparationWorkers::Shared() {
  std::lock_guard<std::mutex> lock(g_sharedMutex);
  const unsigned count = g_threadCount == kCountNotSet ? DefaultThreadCount() : static_cast<unsigned>(g_threadCount);
  if (count == 0) return {};
  if (!g_shared) g_shared = std::make_shared<PreparationWorkers>(count);
  return g_shared;
}

PreparationWorkers::PreparationWorkers(unsigned threads) : jobs_(kJobsPerThread * threads) {
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

PreparationWorkers::~PreparationWorkers() {
  jobs_.Close();
  for (std::thread& thread : threads_) thread.join();
}

std::future<void> PreparationWorkers::Submit(std::function<void()> job) {
  std::packaged_task<void()> task(std::move(job));
  std::future<void> done = task.get_future();
  jobs_.Push(std::move(task));
  return done;
}

void PreparationWorkers::Work() {
  std::packaged_task<void()> job;
  while (jobs_.Pop(job)) {
    job();
    // The job holds its item; the item goes with whoever waits for it.
    job = std::packaged_task<void()>();
  }
}

}  // namespace TobrinxMIMEEngineCommon
