#pragma once

#include <semaphore.h>

#include <cerrno>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace TobrinxMIMEEngineCommon {

// A first-in first-out queue between threads, holding at most `capacity`
// values. The one place where work passes from a thread to another.
//
// Contract:
//   - PushAll queues the values of a batch in their order, waiting while
//     `capacity` values are queued, and returns how many it queued: all of
//     them, unless the queue is closed meanwhile.
//   - TryPushAll queues, from the front of the batch, as many as fit now,
//     without waiting for room nor for another thread that is using the
//     queue; it removes them from the batch and returns how many.
//   - Pop waits while the queue is empty and open; it takes the oldest value
//     and returns true, or returns false once the queue is closed and empty
//     (values queued before Close are still handed out).
//   - Close wakes every waiting PushAll and Pop; it may be called more than
//     once.
//   - A value is moved in and moved out: what it refers to belongs to the
//     thread that popped it from then on. Values should be plain data, or
//     objects no other thread touches while they are queued.
// Any number of threads may push and pop at the same time. Waking a waiting
// thread never makes the pushing thread wait (semaphores count the values
// and the room; a lock guards only the values' moves).
template <class T>
class BoundedQueue {
 public:
  // REQUIRES: capacity > 0.
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {
    sem_init(&room_, 0, static_cast<unsigned>(capacity));
    sem_init(&queued_, 0, 0);
  }
  ~BoundedQueue() {
    sem_destroy(&room_);
    sem_destroy(&queued_);
  }
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  std::size_t PushAll(std::vector<T>& values) {
    std::size_t pushed = 0;
    while (pushed < values.size()) {
      std::size_t room = TakeRoom(values.size() - pushed);
      if (room == 0) {
        Wait(room_);
        room = 1;
      }
      if (!Move(values, pushed, room, std::unique_lock<std::mutex>(mutex_))) break;
      pushed += room;
    }
    return pushed;
  }

  std::size_t TryPushAll(std::vector<T>& values) {
    const std::size_t room = TakeRoom(values.size());
    if (room == 0) return 0;
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
      GiveBack(room_, room);
      return 0;
    }
    if (!Move(values, 0, room, std::move(lock))) return 0;
    values.erase(values.begin(), values.begin() + static_cast<long>(room));
    return room;
  }

  bool Pop(T& value) {
    Wait(queued_);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!values_.empty()) {
        value = std::move(values_.front());
        values_.pop_front();
      } else {
        // Closed: the wake-up goes on to the next waiting Pop.
        sem_post(&queued_);
        return false;
      }
    }
    sem_post(&room_);
    return true;
  }

  void Close() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (closed_) return;
      closed_ = true;
    }
    sem_post(&queued_);
    sem_post(&room_);
  }

  std::size_t Capacity() const { return capacity_; }

 private:
  static void Wait(sem_t& semaphore) {
    while (sem_wait(&semaphore) != 0 && errno == EINTR) {
    }
  }
  static void GiveBack(sem_t& semaphore, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) sem_post(&semaphore);
  }
  // Room for up to `most` values, as much as there is now.
  std::size_t TakeRoom(std::size_t most) {
    std::size_t room = 0;
    while (room < most && sem_trywait(&room_) == 0) ++room;
    return room;
  }
  // Moves values [from, from + count) into the queue under `lock`, for which
  // room was taken; false (the room given back, and passed on to the next
  // waiting PushAll) once closed.
  bool Move(std::vector<T>& values, std::size_t from, std::size_t count, std::unique_lock<std::mutex> lock) {
    if (closed_) {
      lock.unlock();
      GiveBack(room_, count);
      return false;
    }
    for (std::size_t i = 0; i < count; ++i) values_.push_back(std::move(values[from + i]));
    lock.unlock();
    GiveBack(queued_, count);
    return true;
  }

  const std::size_t capacity_;
  sem_t room_;    // free places
  sem_t queued_;  // values to pop, and after Close one wake-up passed along
  std::mutex mutex_;
  std::deque<T> values_;  // oldest first; never more than capacity_; guarded by mutex_
  bool closed_ = false;   // guarded by mutex_
};

}  // namespace TobrinxMIMEEngineCommon
