/*
 * Tests the bounded WorkQueue and the Pipeline that runs producers and stages as worker threads
 * joined by shared queues. Each test builds its queues with make_queue and registers producers,
 * per-element or loop stages, and stop or drain callbacks. It then calls start and
 * wait_to_finish_processing_and_stop, which waits for every thread and collects the last stage's
 * results, or rethrows the first error. The tests cover capacity blocking, close semantics, order
 * with one worker, per-stage error counts, stop requests and destruction without waiting. They
 * also check that misuse is refused, such as waiting before start or adding a producer after it.
 */
#include "platform/pipeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <numeric>
#include <thread>

#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::platform::make_queue;
using odp::platform::Pipeline;
using odp::platform::WorkQueue;
using odp::testing::LogCapture;

namespace {

// Builds the inclusive sequence first..last, so range(1, 5) gives {1, 2, 3, 4, 5}; the size is
// last - first + 1, so last must not be below first - 1.
std::vector<int> range(int first, int last) {
  std::vector<int> values(static_cast<std::size_t>(last - first + 1));
  std::iota(values.begin(), values.end(), first);
  return values;
}

}  // namespace

TEST(WorkQueue, PutBlocksWhileFullAndCloseEndsTakers) {
  WorkQueue<int> queue(2);
  queue.put(1);
  queue.put(2);
  std::atomic<bool> third_put{false};
  std::thread putter([&] {
    queue.put(3);
    third_put = true;
  });
  // The pause gives the putter time to reach put; with capacity 2 already used, the third put must
  // stay blocked until a take frees a slot.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(third_put);
  EXPECT_EQ(queue.take(), 1);
  putter.join();
  EXPECT_TRUE(third_put);

  // After close, put throws QueueClosed but take still hands out what was queued, and only an
  // empty closed queue yields nullopt, which is how workers learn to end.
  queue.close();
  EXPECT_THROW(queue.put(4), odp::platform::QueueClosed);
  EXPECT_EQ(queue.take(), 2);  // what was queued is still handed out
  EXPECT_EQ(queue.take(), 3);
  EXPECT_EQ(queue.take(), std::nullopt);
}

TEST(WorkQueue, TakeForTimesOutOnAnOpenEmptyQueue) {
  WorkQueue<int> queue;
  // take_for also returns nullopt on a timeout, so closed() is what tells a timeout apart from the
  // end of input.
  EXPECT_EQ(queue.take_for(std::chrono::milliseconds(5)), std::nullopt);
  EXPECT_FALSE(queue.closed());
}

TEST(Pipeline, EveryElementPassesEveryStageWithSeveralWorkers) {
  auto input = make_queue<int>();
  auto middle = make_queue<int>();
  Pipeline<int> pipeline;
  pipeline.add_producer([input] {
    for (int value : range(1, 500)) input->put(value);
  });
  pipeline.add_producer([input] {
    for (int value : range(501, 1000)) input->put(value);
  });
  // Four Double workers and three Pass workers finish elements in any order, so the results are
  // sorted before comparing.
  pipeline.add_stage(
      "Double", [](int value) -> std::optional<int> { return value * 2; }, input, middle, 4);
  // The trailing true marks this as the last stage, whose results are collected; a null output
  // queue means nothing is pushed onward.
  pipeline.add_stage(
      "Pass", [](int value) -> std::optional<int> { return value; }, middle, nullptr, 3, true);
  std::vector<int> received;
  // The stop callback receives the collected results by value once processing has ended.
  pipeline.add_stop_callback([&](std::vector<int> results) { received = std::move(results); });
  pipeline.start();
  pipeline.wait_to_finish_processing_and_stop();

  std::sort(received.begin(), received.end());
  std::vector<int> expected = range(1, 1000);
  for (int& value : expected) value *= 2;
  EXPECT_EQ(received, expected);
}

TEST(Pipeline, SingleWorkersKeepArrivalOrder) {
  auto input = make_queue<int>();
  Pipeline<int> pipeline;
  pipeline.add_producer([input] {
    for (int value : range(1, 200)) input->put(value);
  });
  pipeline.add_stage(
      "Pass", [](int value) -> std::optional<int> { return value; }, input, nullptr, 1, true);
  pipeline.start();
  pipeline.wait_to_finish_processing_and_stop();
  // With one producer and one worker the FIFO queue keeps put order, so the collected items equal
  // 1..200 unsorted.
  EXPECT_EQ(pipeline.get_all_items_from_last_stage(), range(1, 200));
}

TEST(Pipeline, BoundedQueuesNeverHoldMoreThanTheirCapacity) {
  auto input = make_queue<int>(3);
  auto output = make_queue<int>(2);
  std::atomic<std::size_t> largest{0};
  // Records the largest queue size seen; compare_exchange_weak reloads previous on failure, so the
  // loop ends once largest is at least seen.
  auto watch = [&](const WorkQueue<int>& queue) {
    std::size_t seen = queue.size();
    std::size_t previous = largest.load();
    while (seen > previous && !largest.compare_exchange_weak(previous, seen)) {
    }
  };
  Pipeline<int> pipeline;
  pipeline.add_producer([input] {
    for (int value : range(1, 300)) input->put(value);
  });
  pipeline.add_stage(
      "Forward",
      [&](int value) -> std::optional<int> {
        watch(*input);
        return value;
      },
      input, output, 2);
  pipeline.add_stage(
      "Slow",
      [&](int value) -> std::optional<int> {
        watch(*output);
        std::this_thread::yield();
        return value;
      },
      output, nullptr, 1, true);
  pipeline.start();
  pipeline.wait_to_finish_processing_and_stop();
  EXPECT_EQ(pipeline.get_all_items_from_last_stage().size(), 300u);
  // The input capacity of 3 is the higher bound of the two queues, so no observed size may pass
  // it.
  EXPECT_LE(largest.load(), 3u);
}

// A loop stage is handed its pull queue and push pointer once per worker and runs until it
// returns.
TEST(Pipeline, LoopStagesRunOncePerWorkerUntilTheEndMarker) {
  constexpr int kEnd = -1;
  auto input = make_queue<int>(4);
  auto output = make_queue<int>(4);
  std::atomic<int> loop_calls{0};
  std::atomic<int> items_seen{0};
  std::atomic<int> markers_seen{0};
  Pipeline<int> pipeline;
  pipeline.add_producer([input] {
    for (int value : range(1, 50)) input->put(value);
    input->put(kEnd);
  });
  // One marker ends one worker, which forwards it; the other worker ends
  // when the queue is closed and drained.
  pipeline.add_loop_stage(
      "Fetch",
      [&](WorkQueue<int>& pull, WorkQueue<int>* push) {
        ++loop_calls;
        while (auto value = pull.take()) {
          // The end marker is forwarded unchanged and every other value is multiplied by 10, for
          // example 7 becomes 70.
          push->put(*value == kEnd ? kEnd : *value * 10);
          if (*value == kEnd) return;
        }
      },
      input, output, 2);
  pipeline.add_loop_stage(
      "Count",
      [&](WorkQueue<int>& pull, WorkQueue<int>* push) {
        EXPECT_EQ(push, nullptr);
        while (auto value = pull.take()) {
          ++(*value == kEnd ? markers_seen : items_seen);
        }
      },
      output, nullptr, 1, true);
  pipeline.start();
  pipeline.wait_to_finish_processing_and_stop();
  // Two workers give two calls, whichever of them saw the marker.
  EXPECT_EQ(loop_calls, 2);
  EXPECT_EQ(items_seen, 50);
  EXPECT_EQ(markers_seen, 1);
  EXPECT_TRUE(output->closed());
  // Loop stages push nothing into the collected results, even when flagged as the last stage.
  EXPECT_TRUE(pipeline.get_all_items_from_last_stage().empty());
}

// Element 2 returns nullopt and 4 returns a JSON null, so both are dropped quietly; 5 throws, so
// it is logged and counted; 1, 3 and 6 remain.
TEST(Pipeline, NullResultsAndFailingCallsDropTheirElement) {
  LogCapture logs;
  auto input = make_queue<Json>();
  Pipeline<Json> pipeline;
  pipeline.add_producer([input] {
    for (int value : range(1, 6)) input->put(Json(value));
  });
  pipeline.add_stage(
      "Check",
      [](Json value) -> std::optional<Json> {
        const int number = value.get<int>();
        if (number == 2) return std::nullopt;
        if (number == 4) return Json(nullptr);
        if (number == 5) throw odp::ValueError("bad item 5");
        return value;
      },
      input, nullptr, 2, true);
  pipeline.start();
  pipeline.wait_to_finish_processing_and_stop();

  auto items = pipeline.get_all_items_from_last_stage();
  std::vector<int> kept;
  for (const auto& item : items) kept.push_back(item.get<int>());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<int>{1, 3, 6}));
  // Stage errors are logged at error level as "Error in stage <name>: <message>".
  EXPECT_EQ(logs.count(spdlog::level::err, "Error in stage Check: bad item 5"), 1u);
  // Null results are no loss; the raised call is.
  EXPECT_EQ(pipeline.raised_counts(), (std::vector<std::size_t>{1}));
}

// The first stage throws on the 20 odd values of 1..40, so it counts 20. In the loop stage, the
// worker that takes 40 throws and ends once, so it counts 1, and the total is 21.
TEST(Pipeline, RaisedCallsAreCountedPerStage) {
  LogCapture logs;
  auto input = make_queue<int>(3);
  auto middle = make_queue<int>(3);
  Pipeline<int> pipeline;
  pipeline.add_producer([input] {
    for (int value : range(1, 40)) input->put(value);
  });
  pipeline.add_stage(
      "Odd ones fail",
      [](int value) -> std::optional<int> {
        if (value % 2 == 1) throw odp::ValueError("odd");
        return value;
      },
      input, middle, 4);
  // A loop-form worker that raises counts once, whatever it had taken.
  pipeline.add_loop_stage(
      "Gives up",
      [](WorkQueue<int>& pull, WorkQueue<int>*) {
        while (auto value = pull.take()) {
          if (*value == 40) throw odp::ValueError("forty");
        }
      },
      middle, nullptr, 2, true);
  pipeline.start();
  pipeline.wait_to_finish_processing_and_stop();
  // raised_counts holds one entry per stage, in registration order.
  EXPECT_EQ(pipeline.raised_counts(), (std::vector<std::size_t>{20, 1}));
  EXPECT_EQ(pipeline.total_raised(), 21u);
}

// A null shared_ptr result is treated like an empty optional and is not pushed, so only items 1
// and 3 reach Count.
TEST(Pipeline, NullPointerResultsGoNowhere) {
  using Item = std::shared_ptr<int>;
  auto input = make_queue<Item>();
  auto output = make_queue<Item>();
  std::atomic<int> reached_second{0};
  Pipeline<Item> pipeline;
  pipeline.add_producer([input] {
    for (int value : range(1, 4)) input->put(std::make_shared<int>(value));
  });
  pipeline.add_stage(
      "Odd only", [](Item item) -> std::optional<Item> { return *item % 2 == 1 ? item : nullptr; },
      input, output);
  pipeline.add_stage(
      "Count",
      [&](Item item) -> std::optional<Item> {
        ++reached_second;
        return item;
      },
      output, nullptr, 1, true);
  pipeline.start();
  pipeline.wait_to_finish_processing_and_stop();
  EXPECT_EQ(reached_second, 2);
}

// The first producer puts 1..5 and then throws, while the second puts 6. All six are still handled
// before wait rethrows, and the stop callback is skipped.
TEST(Pipeline, ProducerErrorIsRethrownAfterQueuedElementsDrained) {
  LogCapture logs;
  auto input = make_queue<int>();
  std::atomic<int> handled{0};
  bool callback_ran = false;
  Pipeline<int> pipeline;
  pipeline.add_producer([input] {
    for (int value : range(1, 5)) input->put(value);
    throw odp::ValueError("page count failed");
  });
  pipeline.add_producer([input] { input->put(6); });
  pipeline.add_stage(
      "Count",
      [&](int value) -> std::optional<int> {
        ++handled;
        return value;
      },
      input, nullptr, 2, true);
  pipeline.add_stop_callback([&](std::vector<int>) { callback_ran = true; });
  pipeline.start();
  try {
    pipeline.wait_to_finish_processing_and_stop();
    FAIL() << "the producer error was swallowed";
  } catch (const odp::ValueError& error) {
    EXPECT_STREQ(error.what(), "page count failed");
  }
  // Six handled elements show that the queue was drained before the producer error was rethrown.
  EXPECT_EQ(handled, 6);
  EXPECT_FALSE(callback_ran);
  EXPECT_TRUE(logs.contains(spdlog::level::err, "page count failed"));
}

// An exception from a stop callback is logged and then rethrown out of
// wait_to_finish_processing_and_stop.
TEST(Pipeline, StopCallbackErrorIsRethrown) {
  LogCapture logs;
  auto input = make_queue<int>();
  Pipeline<int> pipeline;
  pipeline.add_producer([input] { input->put(1); });
  pipeline.add_stage(
      "Pass", [](int value) -> std::optional<int> { return value; }, input, nullptr, 1, true);
  pipeline.add_stop_callback([](std::vector<int> results) {
    ASSERT_EQ(results, std::vector<int>{1});
    throw odp::IoError("cannot write labels");
  });
  pipeline.start();
  EXPECT_THROW(pipeline.wait_to_finish_processing_and_stop(), odp::IoError);
  EXPECT_TRUE(logs.contains(spdlog::level::err, "cannot write labels"));
}

// The pipeline is destroyed without waiting. Closing its queues makes the producer's blocked put
// throw QueueClosed, which ends the endless loop, and input is left closed.
TEST(Pipeline, DestructorWithoutWaitStopsBlockedProducersAndWorkers) {
  auto input = make_queue<int>(1);
  auto output = make_queue<int>(1);
  std::atomic<bool> producer_stopped{false};
  {
    Pipeline<int> pipeline;
    pipeline.add_producer([&, input] {
      try {
        // With capacity 1, the producer blocks almost at once, since Stuck's workers are
        // themselves blocked on the full output queue.
        for (int value = 0;; ++value) input->put(value);  // endless
      } catch (const odp::platform::QueueClosed&) {
        producer_stopped = true;
        throw;
      }
    });
    // Pushes into a queue nobody drains: its workers block on a full queue.
    pipeline.add_stage(
        "Stuck", [](int value) -> std::optional<int> { return value; }, input, output, 2);
    // Never pulls from a fresh queue unrelated to output, so nothing drains output.
    pipeline.add_stage(
        "Never", [](int value) -> std::optional<int> { return value; }, make_queue<int>(), nullptr,
        1, true);
    pipeline.start();
  }
  EXPECT_TRUE(producer_stopped);
  EXPECT_TRUE(input->closed());
}

// With no stage flagged last, the last registered stage collects. Array results are flattened, so
// [1,2] gives 1 and 2, [3] becomes "single" and [] adds nothing; unread ends empty and closed.
TEST(Pipeline, LastRegisteredStageCollectsWhenNoneIsFlaggedAndArraysAreFlattened) {
  auto input = make_queue<Json>();
  auto middle = make_queue<Json>();
  auto unread = make_queue<Json>();  // pushed to, but no stage pulls it
  Pipeline<Json> pipeline;
  pipeline.add_producer([input] {
    input->put(Json::array({1, 2}));
    input->put(Json::array({3}));
    input->put(Json::array());
  });
  pipeline.add_stage(
      "First", [](Json batch) -> std::optional<Json> { return batch; }, input, middle);
  pipeline.add_stage(
      "Last",
      [](Json batch) -> std::optional<Json> {
        if (batch.size() == 1) return Json("single");  // a non-list result is kept whole
        return batch;
      },
      middle, unread);
  pipeline.start();
  pipeline.wait_to_finish_processing_and_stop();

  auto items = pipeline.get_all_items_from_last_stage();
  EXPECT_EQ(Json(items), Json::parse(R"([1, 2, "single"])"));
  EXPECT_TRUE(unread->empty());
  EXPECT_TRUE(unread->closed());
}

// With no producers the stages end without handling anything, and the stop callback still runs
// with an empty vector.
TEST(Pipeline, WithoutProducersTheStagesEndAtOnce) {
  auto input = make_queue<int>();
  Pipeline<int> pipeline;
  pipeline.add_stage(
      "Idle", [](int value) -> std::optional<int> { return value; }, input, nullptr, 3, true);
  std::optional<std::size_t> callback_size;
  pipeline.add_stop_callback([&](std::vector<int> results) { callback_size = results.size(); });
  pipeline.start();
  pipeline.wait_to_finish_processing_and_stop();
  EXPECT_EQ(callback_size, 0u);
}

// The producer loops until stop_requested, and Count requests the stop on its 50th element.
// handled equal to produced shows that elements queued after the request were still processed.
TEST(Pipeline, AStopRequestEndsALoopingProducerAndWhatWasQueuedIsStillHandled) {
  auto input = make_queue<int>(4);
  Pipeline<int> pipeline;
  std::atomic<int> produced{0};
  pipeline.add_producer([&] {
    while (!pipeline.stop_requested()) input->put(produced++);
  });
  std::atomic<int> handled{0};
  pipeline.add_stage(
      "Count",
      [&](int value) -> std::optional<int> {
        // request_stop is called from a worker thread while the producer may be blocked on the
        // capacity-4 queue.
        if (++handled == 50) pipeline.request_stop();
        return value;
      },
      input, nullptr, 2, true);
  pipeline.start();
  pipeline.wait_to_finish_processing_and_stop();
  EXPECT_TRUE(pipeline.stop_requested());
  EXPECT_GE(handled, 50);
  EXPECT_EQ(handled, produced);  // nothing queued was lost
  EXPECT_EQ(pipeline.get_all_items_from_last_stage().size(), static_cast<std::size_t>(produced));
}

TEST(Pipeline, DrainCallbacksRunAfterEveryThreadAndLeaveTheResults) {
  // Runs both cases. The drain callback runs after all threads end, whether or not the producer
  // threw, and the collected results stay readable afterwards.
  for (const bool producer_fails : {false, true}) {
    SCOPED_TRACE(producer_fails ? "failing producer" : "producer returns");
    auto input = make_queue<int>();
    Pipeline<int> pipeline;
    pipeline.add_producer([&] {
      for (int value : range(1, 20)) input->put(value);
      if (producer_fails) throw odp::ValueError("no more");
    });
    std::atomic<int> handled{0};
    pipeline.add_stage(
        "Pass", [&](int value) -> std::optional<int> { return ++handled, value; }, input, nullptr,
        3, true);
    int drained_after = -1;
    pipeline.add_drain_callback([&] { drained_after = handled; });
    pipeline.start();
    if (producer_fails) {
      EXPECT_THROW(pipeline.wait_to_finish_processing_and_stop(), odp::ValueError);
    } else {
      pipeline.wait_to_finish_processing_and_stop();
    }
    EXPECT_EQ(drained_after, 20);
    EXPECT_EQ(pipeline.get_all_items_from_last_stage().size(), 20u);
  }
}

// Waiting before start throws Error. describe_stages numbers stages from 1, or from the given
// start. A thread count of 0 is refused with ValueError, and add_producer after start throws
// Error.
TEST(Pipeline, StagesArePrintableAndMisuseIsRefused) {
  auto first = make_queue<int>();
  auto second = make_queue<int>();
  Pipeline<int> pipeline;
  EXPECT_THROW(pipeline.wait_to_finish_processing_and_stop(), odp::Error);
  pipeline.add_stage(
      "Fetch Dataset Items", [](int v) -> std::optional<int> { return v; }, first, second, 2);
  pipeline.add_loop_stage(
      "Publish Results",
      [](WorkQueue<int>& q, WorkQueue<int>*) {
        while (q.take()) {
        }
      },
      second, nullptr, 1, true);
  EXPECT_EQ(pipeline.describe_stages(),
            "  Stage 1: Fetch Dataset Items (2 threads)\n"
            "  Stage 2: Publish Results (1 thread, loop, last stage)");
  EXPECT_EQ(pipeline.describe_stages(0),
            "  Stage 0: Fetch Dataset Items (2 threads)\n"
            "  Stage 1: Publish Results (1 thread, loop, last stage)");
  EXPECT_THROW(pipeline.add_stage(
                   "No threads", [](int v) -> std::optional<int> { return v; }, first, nullptr, 0),
               odp::ValueError);
  pipeline.start();
  EXPECT_THROW(pipeline.add_producer([] {}), odp::Error);
  pipeline.wait_to_finish_processing_and_stop();
}
