/*
 * Checks ThreadPool and CompletionQueue: the pool's default and minimum size, futures that match
 * submission order and carry task exceptions, a destructor that runs every queued task, and a
 * queue whose next() hands back results in the order tasks finish and rethrows their errors.
 */
#include "core/thread_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <vector>

namespace odp = orvane_data_processing;

namespace {

TEST(ThreadPool, DefaultSizeIsBounded) {
  // Hardware threads count as at least one, plus four, capped at 32; a requested size of 0 becomes
  // 1.
  const std::size_t expected =
      std::min<std::size_t>(32, std::max(1u, std::thread::hardware_concurrency()) + 4);
  EXPECT_EQ(odp::ThreadPool::default_size(), expected);
  EXPECT_EQ(odp::ThreadPool(0).size(), 1u);
}

TEST(ThreadPool, FuturesKeepSubmissionOrderAndCarryErrors) {
  odp::ThreadPool pool(4);
  std::vector<std::future<int>> futures;
  for (int i = 0; i < 50; ++i) {
    futures.push_back(pool.submit([i] {
      if (i == 7) throw std::runtime_error("task 7 failed");
      return i * i;
    }));
  }
  for (int i = 0; i < 50; ++i) {
    if (i == 7) {
      // The exception thrown in task 7 comes back through get() while the other futures are
      // unaffected.
      EXPECT_THROW(futures[i].get(), std::runtime_error);
    } else {
      EXPECT_EQ(futures[i].get(), i * i);
    }
  }
}

TEST(ThreadPool, DestructorRunsEveryQueuedTask) {
  std::atomic<int> done{0};
  {
    odp::ThreadPool pool(2);
    // The returned futures are dropped; the count after the block shows the destructor waited for
    // all 100 tasks.
    for (int i = 0; i < 100; ++i) pool.submit([&done] { ++done; });
  }
  EXPECT_EQ(done.load(), 100);
}

TEST(CompletionQueue, HandsOutResultsInFinishingOrder) {
  odp::ThreadPool pool(2);
  odp::CompletionQueue<int> queue(pool);
  // With two workers both tasks run at once, so next() must return 2 first; count_down() then lets
  // the first task finish.
  std::latch release_first(1);
  // The first task cannot finish before the second one has been handed out.
  queue.submit([&release_first] {
    release_first.wait();
    return 1;
  });
  queue.submit([] { return 2; });
  EXPECT_EQ(queue.pending(), 2u);
  EXPECT_EQ(queue.next(), 2);
  release_first.count_down();
  EXPECT_EQ(queue.next(), 1);
  // pending() counts tasks submitted but not yet taken by next(), so both takes bring it to zero.
  EXPECT_EQ(queue.pending(), 0u);
}

TEST(CompletionQueue, RethrowsTaskErrors) {
  odp::ThreadPool pool(2);
  int results = 0;
  int errors = 0;
  {
    odp::CompletionQueue<int> queue(pool);
    for (int i = 0; i < 20; ++i) {
      // i = 0, 5, 10 and 15 throw, giving 4 errors and 16 results; a next() that rethrows still
      // counts as a take, or the pending() loop would never end.
      queue.submit([i]() -> int {
        if (i % 5 == 0) throw std::invalid_argument("bad item");
        return i;
      });
    }
    while (queue.pending() > 0) {
      try {
        queue.next();
        ++results;
      } catch (const std::invalid_argument&) {
        ++errors;
      }
    }
  }
  EXPECT_EQ(results, 16);
  EXPECT_EQ(errors, 4);
}

}  // namespace
