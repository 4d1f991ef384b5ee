#pragma once

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/model/BoundedQueue.h"

namespace TobrinxMIMEEngineCommon {

// The threads that prepare source items ahead of the thread that writes the
// PST: reading, parsing and repairing a message and converting it into the
// plain record the writer applies (ItemReadAhead hands the items out in
// their order). A job touches only the item it prepares, never a PST object,
// a logger or a progress presenter: those belong to the writer thread.
class PreparationWorkers {
 public:
  // The process's workers, with ThreadCount() threads; empty when that count
  // is 0: items are then prepared on the thread that asks for them, which is
  // the one-thread run. Started when nobody holds them, and stopped once
  // nobody does (a read-ahead holds them while it has items ahead).
  static std::shared_ptr<PreparationWorkers> Shared();
  // As many threads as the machine has cores, at least 2.
  static unsigned DefaultThreadCount();
  // The thread count of later Shared() calls (0 for the one-thread run), for
  // tests and benchmarks. Workers already handed out keep theirs.
  static void SetThreadCount(unsigned count);
  static unsigned ThreadCount();

  // REQUIRES: threads > 0.
  explicit PreparationWorkers(unsigned threads);
  // Runs the jobs still queued, then joins the threads.
  ~PreparationWorkers();
  PreparationWorkers(const PreparationWorkers&) = delete;
  PreparationWorkers& operator=(const PreparationWorkers&) = delete;

  // A job: it must not throw.
  using Job = std::function<void()>;
  // Queues the jobs in their order, waiting while the queue is full.
  void Run(std::vector<Job> jobs);
  // Queues from the front of `jobs` what can be queued at once, without
  // waiting for room or for a worker that holds the queue, and removes it.
  void TryRun(std::vector<Job>& jobs);
  unsigned Threads() const { return static_cast<unsigned>(threads_.size()); }

 private:
  void Work();

  BoundedQueue<Job> jobs_;
  std::vector<std::thread> threads_;
};

}  // namespace TobrinxMIMEEngineCommon
