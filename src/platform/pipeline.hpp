#pragma once
// The staged pipeline runner: producers and stages of worker threads linked
// by closable queues.
//
// How a run ends: producers signal nothing but their return. When every
// producer has returned, every queue that a stage pulls from is released by
// the producers; a queue closes once all of its writers (the producers and
// every stage pushing to it) are done. When every worker of a stage has
// returned (its pull queue closed and drained), the stage releases its push
// queue. So closing travels down the chain and every element queued before
// the end is handled.
//
// Errors: a stage call that throws is logged at error level with the stage
// name and its element dropped; a producer error is logged, the rest of the
// pipeline still drains, and the first producer error is rethrown from
// wait_to_finish_processing_and_stop() (the stop callback is then skipped,
// since its input is incomplete). A stop-callback error is rethrown from the
// wait as well. A stage result that is std::nullopt (or a Json null, or a
// null pointer) goes nowhere.
//
// Drain callbacks run once every thread has returned, before the stop
// callbacks and also after a producer error, without taking the results:
// for releasing what a run holds.
//
// Lost elements: every stage counts the elements whose call raised (a
// loop-form stage counts each worker call that raised); raised_counts()
// reads them, final once the wait has returned, so a job can refuse to
// report success over dropped elements.
//
// Results: the stage flagged is_last_stage collects its results (in arrival
// order); when no stage is flagged, the last registered stage does. Its
// results go to the push queue only when another stage pulls from that queue;
// otherwise they are collected. The stop callback receives them (moved), or
// get_all_items_from_last_stage() hands them out afterwards.
//
// Stopping early: request_stop() asks producers that loop to end (they test
// stop_requested()); once they return, closing travels down as above, so
// what was queued is still handled.
//
// The default number of worker threads of a stage is 1 (kDefaultThreads).

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/logging.hpp"
#include "platform/work_queue.hpp"

namespace orvane_data_processing::platform {

inline constexpr std::size_t kDefaultThreads = 1;

// What a stage looks like when a pipeline is listed in a log.
struct StageDescription {
  std::string name;
  std::size_t num_threads = kDefaultThreads;
  bool is_last_stage = false;
  bool loop_form = false;

  // "Download Images (15 threads, last stage)".
  std::string to_string() const;
};

std::ostream& operator<<(std::ostream& out, const StageDescription& stage);

// One line per stage: "  Stage <n>: <stage>", joined by newlines, n counting
// from `first_number` (the export lists stages from 1, the augmentation
// runners from 0).
std::string format_stages(const std::vector<StageDescription>& stages, int first_number = 1);

template <typename T>
class Pipeline {
 public:
  // Extra parameters of a stage are bound by the caller's lambda.
  using StageFn = std::function<std::optional<T>(T)>;
  // Loop-form stage: each worker calls it once; it loops over its queues
  // until it sees the end (take() giving std::nullopt, or an end marker of
  // the caller's own). `push` is null when the stage has no push queue.
  using LoopStageFn = std::function<void(WorkQueue<T>& pull, WorkQueue<T>* push)>;
  using ProducerFn = std::function<void()>;
  using StopCallback = std::function<void(std::vector<T> results)>;

  Pipeline() = default;
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Stops (closes every queue) and joins every thread if never waited for.
  ~Pipeline() { stop_and_join(); }

  // Producers all run concurrently; `partition_num` is kept for listing.
  void add_producer(ProducerFn process_fn, std::optional<int> partition_num = std::nullopt) {
    require_configuring("add_producer");
    if (!process_fn) throw ValueError("add_producer needs a function");
    producers_.push_back(Producer{std::move(process_fn), partition_num});
  }

  void add_stage(std::string stage_name, StageFn process_fn, QueuePtr<T> pull_queue,
                 QueuePtr<T> push_queue = nullptr, std::size_t num_threads = kDefaultThreads,
                 bool is_last_stage = false) {
    if (!process_fn) throw ValueError("stage '" + stage_name + "' needs a function");
    add_any_stage(std::move(stage_name), std::move(process_fn), nullptr, std::move(pull_queue),
                  std::move(push_queue), num_threads, is_last_stage);
  }

  void add_loop_stage(std::string stage_name, LoopStageFn process_fn, QueuePtr<T> pull_queue,
                      QueuePtr<T> push_queue = nullptr, std::size_t num_threads = kDefaultThreads,
                      bool is_last_stage = false) {
    if (!process_fn) throw ValueError("stage '" + stage_name + "' needs a function");
    add_any_stage(std::move(stage_name), nullptr, std::move(process_fn), std::move(pull_queue),
                  std::move(push_queue), num_threads, is_last_stage);
  }

  // Runs once every thread has returned, before the stop callbacks, also
  // when a producer failed: for releasing what the run holds (flushing a
  // Kafka producer, closing clients). It sees no results, so they stay for
  // the stop callbacks or get_all_items_from_last_stage(). Its error is
  // rethrown from the wait unless a producer error is.
  void add_drain_callback(std::function<void()> callback) {
    require_configuring("add_drain_callback");
    if (!callback) throw ValueError("add_drain_callback needs a function");
    drain_callbacks_.push_back(std::move(callback));
  }

  void add_stop_callback(StopCallback callback) {
    require_configuring("add_stop_callback");
    if (!callback) throw ValueError("add_stop_callback needs a function");
    if (!std::is_copy_constructible_v<T> && !stop_callbacks_.empty()) {
      throw ValueError("elements that cannot be copied go to one stop callback only");
    }
    stop_callbacks_.push_back(std::move(callback));
  }

  // Starts every stage worker and producer and returns.
  void start() {
    require_configuring("start");
    state_ = State::running;
    plan_queues();
    try {
      for (std::size_t index = 0; index < stages_.size(); ++index) {
        for (std::size_t n = 0; n < stages_[index].description.num_threads; ++n) {
          threads_.emplace_back([this, index] { run_worker(index); });
        }
      }
      if (producers_.empty()) release_producer_queues();
      for (std::size_t index = 0; index < producers_.size(); ++index) {
        threads_.emplace_back([this, index] { run_producer(index); });
      }
    } catch (...) {
      stop_and_join();
      throw;
    }
  }

  // Returns once every producer has returned, every queued element has
  // passed every stage and the stop callback has run. Rethrows the first
  // producer error, else the stop-callback error. A second call returns.
  void wait_to_finish_processing_and_stop() {
    if (state_ == State::configuring) throw Error("the pipeline was not started");
    if (state_ == State::finished) return;
    join_all();
    state_ = State::finished;
    std::exception_ptr drain_error = run_drain_callbacks();
    if (producer_error_) std::rethrow_exception(producer_error_);
    if (drain_error) std::rethrow_exception(drain_error);
    run_stop_callbacks();
  }

  // The collected results, handed over (a second call gives what arrived
  // since). For Json, a result that is an array contributes its items.
  std::vector<T> get_all_items_from_last_stage() {
    std::vector<T> taken;
    {
      std::lock_guard lock(mutex_);
      taken.swap(results_);
    }
    if constexpr (std::is_same_v<T, Json>) {
      std::vector<T> flat;
      for (auto& result : taken) {
        if (result.is_array()) {
          for (auto& item : result) flat.push_back(std::move(item));
        } else {
          flat.push_back(std::move(result));
        }
      }
      return flat;
    } else {
      return taken;
    }
  }

  // Per stage, in registration order: the elements whose stage call raised.
  std::vector<std::size_t> raised_counts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::size_t> counts;
    counts.reserve(stages_.size());
    for (const auto& stage : stages_) counts.push_back(stage.raised);
    return counts;
  }
  std::size_t total_raised() const {
    std::size_t total = 0;
    for (std::size_t count : raised_counts()) total += count;
    return total;
  }

  // Safe from any thread at any time, also before start().
  void request_stop() noexcept { stop_requested_ = true; }
  bool stop_requested() const noexcept { return stop_requested_; }

  const std::vector<StageDescription>& stages() const { return descriptions_; }
  std::string describe_stages(int first_number = 1) const {
    return format_stages(descriptions_, first_number);
  }
  std::size_t producer_count() const { return producers_.size(); }
  // The partition number each producer was registered with, in order.
  std::vector<std::optional<int>> producer_partition_nums() const {
    std::vector<std::optional<int>> numbers;
    numbers.reserve(producers_.size());
    for (const auto& producer : producers_) numbers.push_back(producer.partition_num);
    return numbers;
  }

 private:
  enum class State { configuring, running, finished };

  struct Producer {
    ProducerFn fn;
    std::optional<int> partition_num;
  };

  struct Stage {
    StageDescription description;
    StageFn fn;
    LoopStageFn loop_fn;
    QueuePtr<T> pull;
    QueuePtr<T> push;
    bool collects = false;         // results go to results_
    std::size_t live_workers = 0;  // guarded by mutex_
    std::size_t raised = 0;        // guarded by mutex_
  };

  void require_configuring(const char* operation) const {
    if (state_ != State::configuring) {
      throw Error(std::string(operation) + " called after the pipeline was started");
    }
  }

  void add_any_stage(std::string stage_name, StageFn fn, LoopStageFn loop_fn, QueuePtr<T> pull,
                     QueuePtr<T> push, std::size_t num_threads, bool is_last_stage) {
    require_configuring("add_stage");
    if (!pull) throw ValueError("stage '" + stage_name + "' needs a pull queue");
    if (num_threads == 0) throw ValueError("stage '" + stage_name + "' needs at least one thread");
    StageDescription description{std::move(stage_name), num_threads, is_last_stage,
                                 static_cast<bool>(loop_fn)};
    descriptions_.push_back(description);
    stages_.push_back(Stage{std::move(description), std::move(fn), std::move(loop_fn),
                            std::move(pull), std::move(push)});
  }

  bool is_pulled(const QueuePtr<T>& queue) const {
    for (const auto& stage : stages_) {
      if (stage.pull == queue) return true;
    }
    return false;
  }

  // Picks the collecting stage and counts the writers of every queue.
  void plan_queues() {
    if (!stages_.empty()) {
      std::size_t collecting = stages_.size() - 1;
      for (std::size_t index = 0; index < stages_.size(); ++index) {
        if (stages_[index].description.is_last_stage) collecting = index;
      }
      Stage& stage = stages_[collecting];
      stage.collects = !(stage.push && is_pulled(stage.push));
    }
    for (auto& stage : stages_) {
      stage.live_workers = stage.description.num_threads;
      open_writers_.try_emplace(stage.pull.get(), 0);
      if (stage.push) ++open_writers_[stage.push.get()];
    }
    // The producers count as one writer of every pulled queue.
    for (auto& stage : stages_) {
      if (producer_queues_.insert_unique(stage.pull.get())) ++open_writers_[stage.pull.get()];
    }
    live_producers_ = producers_.size();
  }

  void release_writer(WorkQueue<T>* queue) {
    bool close = false;
    {
      std::lock_guard lock(mutex_);
      auto found = open_writers_.find(queue);
      if (found != open_writers_.end() && found->second > 0) close = (--found->second == 0);
    }
    if (close) queue->close();
  }

  void release_producer_queues() {
    for (WorkQueue<T>* queue : producer_queues_.items) release_writer(queue);
  }

  void run_producer(std::size_t index) {
    try {
      producers_[index].fn();
    } catch (const QueueClosed&) {
      if (!stopping_) record_producer_error(std::current_exception(), "put on a closed queue");
    } catch (const std::exception& error) {
      record_producer_error(std::current_exception(), error.what());
    } catch (...) {
      record_producer_error(std::current_exception(), "unknown error");
    }
    bool last = false;
    {
      std::lock_guard lock(mutex_);
      last = (--live_producers_ == 0);
    }
    if (last) release_producer_queues();
  }

  void record_producer_error(std::exception_ptr error, const char* text) {
    log_error("Error in pipeline producer: %s", text);
    std::lock_guard lock(mutex_);
    if (!producer_error_) producer_error_ = std::move(error);
  }

  void run_worker(std::size_t index) {
    Stage& stage = stages_[index];
    if (stage.loop_fn) {
      run_loop_worker(stage);
    } else {
      run_function_worker(stage);
    }
    bool last = false;
    {
      std::lock_guard lock(mutex_);
      last = (--stage.live_workers == 0);
    }
    if (last && stage.push) release_writer(stage.push.get());
  }

  void run_loop_worker(Stage& stage) {
    try {
      stage.loop_fn(*stage.pull, stage.push.get());
    } catch (const QueueClosed&) {
      if (!stopping_) log_stage_error(stage, "put on a closed queue");
    } catch (const std::exception& error) {
      record_raised(stage, error.what());
    } catch (...) {
      record_raised(stage, "unknown error");
    }
  }

  void run_function_worker(Stage& stage) {
    while (auto element = stage.pull->take()) {
      if (stopping_) return;
      std::optional<T> result;
      try {
        result = stage.fn(std::move(*element));
      } catch (const std::exception& error) {
        record_raised(stage, error.what());
        continue;
      } catch (...) {
        record_raised(stage, "unknown error");
        continue;
      }
      if (!result || is_null(*result)) continue;
      deliver(stage, std::move(*result));
    }
  }

  void deliver(Stage& stage, T result) {
    if (stage.collects) {
      std::lock_guard lock(mutex_);
      results_.push_back(std::move(result));
    } else if (stage.push) {
      try {
        stage.push->put(std::move(result));
      } catch (const QueueClosed&) {
        if (!stopping_) log_stage_error(stage, "put on a closed queue");
      }
    }
  }

  // Json null and null pointers count as "no result", like std::nullopt.
  static bool is_null(const T& value) {
    if constexpr (requires { value == nullptr; }) {
      return value == nullptr;
    } else {
      return false;
    }
  }

  void record_raised(Stage& stage, const char* text) {
    log_stage_error(stage, text);
    std::lock_guard lock(mutex_);
    ++stage.raised;
  }

  static void log_stage_error(const Stage& stage, const char* text) {
    log_error("Error in stage %s: %s", stage.description.name, text);
  }

  // Runs every drain callback; the first error, logged, is returned.
  std::exception_ptr run_drain_callbacks() {
    std::exception_ptr first;
    for (auto& callback : drain_callbacks_) {
      try {
        callback();
      } catch (const std::exception& error) {
        log_error("Error in pipeline drain callback: %s", error.what());
        if (!first) first = std::current_exception();
      }
    }
    return first;
  }

  void run_stop_callbacks() {
    if (stop_callbacks_.empty()) return;
    std::vector<T> results;
    {
      std::lock_guard lock(mutex_);
      results.swap(results_);
    }
    try {
      // Every callback but the last gets a copy (add_stop_callback allows
      // only one where elements cannot be copied).
      if constexpr (std::is_copy_constructible_v<T>) {
        for (std::size_t index = 0; index + 1 < stop_callbacks_.size(); ++index) {
          stop_callbacks_[index](results);
        }
      }
      stop_callbacks_.back()(std::move(results));
    } catch (const std::exception& error) {
      log_error("Error in pipeline stop callback: %s", error.what());
      throw;
    }
  }

  void join_all() {
    for (auto& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
    threads_.clear();
  }

  void stop_and_join() {
    if (state_ == State::running) {
      stopping_ = true;
      for (auto& stage : stages_) {
        stage.pull->close();
        if (stage.push) stage.push->close();
      }
      join_all();
      state_ = State::finished;
    }
  }

  // Insertion-ordered set of raw queue pointers (few queues: a vector will do).
  struct QueueSet {
    std::vector<WorkQueue<T>*> items;
    bool insert_unique(WorkQueue<T>* queue) {
      for (auto* item : items) {
        if (item == queue) return false;
      }
      items.push_back(queue);
      return true;
    }
  };

  std::vector<Producer> producers_;
  std::vector<Stage> stages_;
  std::vector<StageDescription> descriptions_;
  std::vector<std::function<void()>> drain_callbacks_;
  std::vector<StopCallback> stop_callbacks_;
  std::vector<std::thread> threads_;
  State state_ = State::configuring;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> stop_requested_{false};

  mutable std::mutex mutex_;  // guards everything below and the stages' counters
  std::vector<T> results_;
  std::exception_ptr producer_error_;
  std::map<WorkQueue<T>*, std::size_t> open_writers_;
  QueueSet producer_queues_;
  std::size_t live_producers_ = 0;
};

}  // namespace orvane_data_processing::platform
