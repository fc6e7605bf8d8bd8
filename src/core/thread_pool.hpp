#pragma once
// A fixed pool of worker threads. Futures come back in submission order;
// CompletionQueue hands results out in the order tasks finish.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace orvane_data_processing {

class ThreadPool {
 public:
  // The default size: the smaller of 32 and the processor count plus 4.
  static std::size_t default_size();

  explicit ThreadPool(std::size_t threads = default_size());
  ~ThreadPool();  // finishes queued tasks, then joins
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  std::size_t size() const noexcept { return workers_.size(); }

  template <typename F>
  auto submit(F&& task) -> std::future<std::invoke_result_t<F>> {
    using Result = std::invoke_result_t<F>;
    auto packaged = std::make_shared<std::packaged_task<Result()>>(std::forward<F>(task));
    auto future = packaged->get_future();
    enqueue([packaged] { (*packaged)(); });
    return future;
  }

 private:
  void enqueue(std::function<void()> job);
  void run_worker();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// Results of tasks submitted through it, in the order they complete. next()
// rethrows a task's error. Submit all, then call next() pending() times.
template <typename R>
class CompletionQueue {
 public:
  explicit CompletionQueue(ThreadPool& pool) : pool_(pool) {}

  template <typename F>
  void submit(F&& task) {
    {
      std::lock_guard lock(mutex_);
      ++pending_;
    }
    pool_.submit([this, task = std::forward<F>(task)]() mutable {
      std::packaged_task<R()> packaged(std::move(task));
      auto future = packaged.get_future();
      packaged();
      // Notified under the lock: once next() has taken the last result the
      // queue may be destroyed, so nothing of it may be touched after unlock.
      std::lock_guard lock(mutex_);
      done_.push_back(std::move(future));
      ready_.notify_one();
    });
  }

  std::size_t pending() const {
    std::lock_guard lock(mutex_);
    return pending_;
  }

  // Blocks until the next task finishes; returns its result or rethrows.
  R next() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !done_.empty(); });
    auto future = std::move(done_.front());
    done_.pop_front();
    --pending_;
    lock.unlock();
    return future.get();
  }

 private:
  ThreadPool& pool_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::future<R>> done_;
  std::size_t pending_ = 0;
};

}  // namespace orvane_data_processing
