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
int g_threadCount = kCountNotSet;  // guarded by g_sharedMutex
// Guarded by g_sharedMutex. Held only by those who use the workers, so that
// the threads are joined once nobody does: never left running into the
// process's exit, where the statics their jobs use are destroyed.
std::weak_ptr<PreparationWorkers> g_shared;

}  // namespace

unsigned PreparationWorkers::DefaultThreadCount() {
  return std::max(kMinimumThreads, std::thread::hardware_concurrency());
}

void PreparationWorkers::SetThreadCount(unsigned count) {
  std::lock_guard<std::mutex> lock(g_sharedMutex);
  g_threadCount = static_cast<int>(count);
}

unsigned PreparationWorkers::ThreadCount() {
  std::lock_guard<std::mutex> lock(g_sharedMutex);
  return g_threadCount == kCountNotSet ? DefaultThreadCount() : static_cast<unsigned>(g_threadCount);
}

std::shared_ptr<PreparationWorkers> PreparationWorkers::Shared() {
  std::lock_guard<std::mutex> lock(g_sharedMutex);
  const unsigned count = g_threadCount == kCountNotSet ? DefaultThreadCount() : static_cast<unsigned>(g_threadCount);
  if (count == 0) return {};
  std::shared_ptr<PreparationWorkers> workers = g_shared.lock();
  if (!workers || workers->Threads() != count) {
    workers = std::make_shared<PreparationWorkers>(count);
    g_shared = workers;
  }
  return workers;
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
