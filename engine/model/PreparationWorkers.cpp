#include "engine/model/PreparationWorkers.h"

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// How much lower a worker's priority is than the writer's (a nice value).
const int kWorkerNiceness = 5;

// The writer thread is what a conversion waits for, and the workers have time
// to spare: a worker that wakes does not preempt it (SCHED_BATCH), and where
// the machine is busy the writer comes first. A worker that cannot change its
// scheduling runs as it is.
void GiveWayToTheWriter() {
#ifdef __linux__
  const sched_param batch{};
  sched_setscheduler(0, SCHED_BATCH, &batch);
  const id_t self = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, self);
  if (errno == 0) setpriority(PRIO_PROCESS, self, current + kWorkerNiceness);
#endif
}

// Messages are parsed and freed on many threads at once. glibc raises its
// mmap threshold each time a mapped block is freed, up to 32 MiB, after which
// the large buffers of every thread come from that thread's arena and stay
// there: the process then holds the largest messages it met on every worker
// (twice the memory at 20,000 messages as at 5,000). Pinned, large buffers
// go back to the system when they are freed, and the memory stays flat.
const std::size_t kMmapThreshold = 128 * 1024;
// Pinning the mmap threshold also pins the trim threshold at its 128 KiB
// default: the heap's top would then go back to the system, and be faulted
// in again, each time the writer frees a commit's blocks.
const std::size_t kTrimThreshold = 32 << 20;

void KeepLargeBuffersMapped() {
#ifdef __GLIBC__
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMmapThreshold));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTrimThreshold));
  });
#endif
}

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
  KeepLargeBuffersMapped();
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

PreparationWorkers::~PreparationWorkers() {
  jobs_.Close();
  for (std::thread& thread : threads_) thread.join();
}

void PreparationWorkers::Run(std::vector<Job> jobs) { jobs_.PushAll(jobs); }

void PreparationWorkers::TryRun(std::vector<Job>& jobs) { jobs_.TryPushAll(jobs); }

void PreparationWorkers::Work() {
  GiveWayToTheWriter();
  Job job;
  while (jobs_.Pop(job)) {
    job();
    // The job may hold an item; it goes with whoever waits for it.
    job = Job();
  }
}

}  // namespace TobrinxMIMEEngineCommon
