#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace TobrinxMIMEEngineCommon {

// A first-in first-out queue between threads, holding at most `capacity`
// values. The one place where work passes from a thread to another.
//
// Contract:
//   - Push waits while `capacity` values are queued, then queues the value
//     and returns true; once the queue is closed it queues nothing and
//     returns false. TryPush does the same without waiting: false, with the
//     value left to the caller, when the queue is full or closed.
//   - Pop waits while the queue is empty and open; it takes the oldest value
//     and returns true, or returns false once the queue is closed and empty
//     (values queued before Close are still handed out).
//   - Close wakes every waiting Push and Pop; it may be called more than once.
//   - A value is moved in and moved out: what it refers to belongs to the
//     thread that popped it from then on. Values should be plain data, or
//     objects no other thread touches while they are queued.
// Any number of threads may push and pop at the same time.
template <class T>
class BoundedQueue {
 public:
  // REQUIRES: capacity > 0.
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  bool Push(T value) {
    std::unique_lock<std::mutex> lock(mutex_);
    notFull_.wait(lock, [this] { return closed_ || values_.size() < capacity_; });
    if (closed_) return false;
    values_.push_back(std::move(value));
    notEmpty_.notify_one();
    return true;
  }

  bool TryPush(T& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_ || values_.size() >= capacity_) return false;
    values_.push_back(std::move(value));
    notEmpty_.notify_one();
    return true;
  }

  bool Pop(T& value) {
    std::unique_lock<std::mutex> lock(mutex_);
    notEmpty_.wait(lock, [this] { return closed_ || !values_.empty(); });
    if (values_.empty()) return false;
    value = std::move(values_.front());
    values_.pop_front();
    notFull_.notify_one();
    return true;
  }

  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    notFull_.notify_all();
    notEmpty_.notify_all();
  }

  std::size_t Capacity() const { return capacity_; }

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable notFull_;
  std::condition_variable notEmpty_;
  std::deque<T> values_;  // oldest first; never more than capacity_
  bool closed_ = false;
};

}  // namespace TobrinxMIMEEngineCommon
