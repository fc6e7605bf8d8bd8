#pragma once
// A closable first-in first-out queue shared by the threads of a pipeline.
// Closing is how the end of input travels: once a queue is closed, takers
// drain what is left and then get std::nullopt, and putters are refused.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/errors.hpp"

namespace orvane_data_processing::platform {

// Thrown by WorkQueue::put on a closed queue (the pipeline is stopping).
class QueueClosed : public Error {
 public:
  QueueClosed() : Error("put on a closed queue") {}
};

template <typename T>
class WorkQueue {
 public:
  // capacity 0 means unbounded: put never waits.
  explicit WorkQueue(std::size_t capacity = 0) : capacity_(capacity) {}
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  // Blocks while the queue is full; throws QueueClosed once it is closed.
  void put(T item) {
    std::unique_lock lock(mutex_);
    not_full_.wait(lock, [this] { return closed_ || has_room(); });
    if (closed_) throw QueueClosed();
    items_.push_back(std::move(item));
    lock.unlock();
    not_empty_.notify_one();
  }

  // Blocks until an element is there; std::nullopt once closed and drained.
  std::optional<T> take() {
    std::unique_lock lock(mutex_);
    not_empty_.wait(lock, [this] { return closed_ || !items_.empty(); });
    return pop_locked(lock);
  }

  // Like take(), but gives up after `timeout` with std::nullopt; tell a
  // time-out from the end by closed().
  template <typename Rep, typename Period>
  std::optional<T> take_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(mutex_);
    not_empty_.wait_for(lock, timeout, [this] { return closed_ || !items_.empty(); });
    return pop_locked(lock);
  }

  // Wakes every waiting thread; elements already queued can still be taken.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    not_empty_.notify_all();
    not_full_.notify_all();
  }

  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }
  bool empty() const { return size() == 0; }
  std::size_t capacity() const noexcept { return capacity_; }

 private:
  bool has_room() const { return capacity_ == 0 || items_.size() < capacity_; }

  std::optional<T> pop_locked(std::unique_lock<std::mutex>& lock) {
    if (items_.empty()) return std::nullopt;
    std::optional<T> item(std::move(items_.front()));
    items_.pop_front();
    lock.unlock();
    not_full_.notify_one();
    return item;
  }

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable not_empty_;
  std::condition_variable not_full_;
  std::deque<T> items_;
  bool closed_ = false;
};

template <typename T>
using QueuePtr = std::shared_ptr<WorkQueue<T>>;

template <typename T>
QueuePtr<T> make_queue(std::size_t capacity = 0) {
  return std::make_shared<WorkQueue<T>>(capacity);
}

}  // namespace orvane_data_processing::platform
