/*
 * Runs a fixed set of worker threads that pull type-erased jobs from one mutex-guarded deque and
 * are woken by a condition variable. enqueue pushes a job and wakes one worker. The destructor
 * sets stopping_, wakes all workers and joins them; a worker returns only once the queue is empty,
 * so queued jobs still run first.
 */
#include "core/thread_pool.hpp"

#include <algorithm>

namespace orvane_data_processing {

std::size_t ThreadPool::default_size() {
  // hardware_concurrency may report 0, so at least 1 is used. For example, 8 processors give 12
  // threads and 40 give 32.
  const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  return std::min<std::size_t>(32, processors + 4);
}

ThreadPool::ThreadPool(std::size_t threads) {
  // A request for 0 threads still gets one worker.
  threads = std::max<std::size_t>(1, threads);
  workers_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { run_worker(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void ThreadPool::enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void ThreadPool::run_worker() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping and drained
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Jobs are packaged tasks that keep their own errors for the future.
    job();
  }
}

}  // namespace orvane_data_processing
