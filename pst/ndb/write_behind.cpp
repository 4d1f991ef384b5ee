/*
 * Hands one buffer of writes at a time to a background thread and reports its failure to a later
 * caller. start swaps the buffer in and sets m_busy; run issues it without the mutex, stores the
 * outcome, clears m_busy and notifies. m_busy thus decides which thread may touch m_in_flight, and
 * one condition variable serves both directions.
 */
#include "pst/ndb/write_behind.h"

#include <utility>

namespace pstlib {

write_behind::write_behind(std::function<void(write_buffer&)> issue) : m_issue(std::move(issue)) {}

write_behind::~write_behind() {
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    wait_idle(lock);
    m_stopping = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void write_behind::start(write_buffer& held) {
  std::unique_lock<std::mutex> lock(m_mutex);
  wait_idle(lock);
  if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
  if (held.empty()) return;
  m_first = held.first_offset();
  m_end = held.end_offset();
  m_in_flight.swap(held);
  m_busy = true;
  if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
  lock.unlock();
  m_changed.notify_all();
}

void write_behind::wait() {
  std::unique_lock<std::mutex> lock(m_mutex);
  wait_idle(lock);
  if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
}

void write_behind::wait_quietly() {
  std::unique_lock<std::mutex> lock(m_mutex);
  wait_idle(lock);
  m_failure = nullptr;
}

bool write_behind::may_overlap(unsigned long long offset, std::size_t size) const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  // Both ranges are half-open: with [100, 200) in flight, a read at 200 does not overlap while one
  // at 199 does.
  return m_busy && size != 0 && offset < m_end && m_first < offset + size;
}

void write_behind::wait_idle(std::unique_lock<std::mutex>& lock) {
  m_changed.wait(lock, [this] { return !m_busy; });
}

void write_behind::run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return m_busy || m_stopping; });
    if (!m_busy) return;
    lock.unlock();
    std::exception_ptr failure;
    try {
      m_issue(m_in_flight);
    } catch (...) {
      failure = std::current_exception();
    }
    // Emptied while m_busy is still set, so the next start swaps an empty buffer back into held.
    m_in_flight.clear();
    lock.lock();
    m_failure = failure;
    m_busy = false;
    m_changed.notify_all();
  }
}

}  // namespace pstlib
