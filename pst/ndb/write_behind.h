#pragma once

// Issues a batch's held writes on a thread of their own, one buffer at a
// time, while the thread that writes the file goes on building the next one:
// the kernel's copy of the bytes then costs that thread nothing. Whoever
// needs the writes done (a read of bytes they hold, a write that must follow
// them, a sync, the end of the batch) waits for them, and a failure of the
// writes is raised there, to the one thread that uses the file.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "pst/ndb/write_buffer.h"

namespace pstlib {

class write_behind {
 public:
  // issue puts a buffer's writes on the file (and may throw).
  explicit write_behind(std::function<void(write_buffer&)> issue);
  // Waits for the writes in flight, then stops the thread.
  ~write_behind();
  write_behind(const write_behind&) = delete;
  write_behind& operator=(const write_behind&) = delete;

  // Waits for the writes in flight (raising their failure, which leaves held
  // as it was), then takes over what held holds and issues it in the
  // background; held is empty afterwards.
  void start(write_buffer& held);
  // Waits until no write is in flight; raises the failure of the last ones.
  void wait();
  // The same, forgetting any failure: for a batch that is dropped.
  void wait_quietly();
  // Whether the writes in flight may touch [offset, offset + size).
  bool may_overlap(unsigned long long offset, std::size_t size) const;

 private:
  void run();
  void wait_idle(std::unique_lock<std::mutex>& lock);

  std::function<void(write_buffer&)> m_issue;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  write_buffer m_in_flight;             // touched by the thread while m_busy
  unsigned long long m_first = 0;       // the extent of m_in_flight's writes
  unsigned long long m_end = 0;
  bool m_busy = false;                  // m_in_flight handed to the thread
  bool m_stopping = false;
  std::exception_ptr m_failure;         // of the last writes, until raised
  std::thread m_thread;                 // started at the first start
};

}  // namespace pstlib
