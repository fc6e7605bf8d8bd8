/*
 * Builds the three augmentation JobEntry records and the functions they run. The two streaming
 * runs create a RunInterrupt and then an InterruptWatcher on the stack before starting the engine.
 * The watcher's thread waits for SIGINT and calls interrupt() on that object, which the engine
 * also receives by pointer. Locals are destroyed in reverse order, so the watcher's thread is
 * joined before the RunInterrupt it calls goes away.
 */
#include "augment_jobs.hpp"

#include <signal.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "augment_job/augment_job.hpp"
#include "augment_runner/augment_runner.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::job_runner {
namespace {

// While alive, SIGINT is taken by a thread of its own and handed to
// `on_interrupt` instead of ending the process. Made before any pipeline
// thread, so every thread started later keeps SIGINT blocked.
class InterruptWatcher {
 public:
  // Blocks SIGINT in the calling thread and saves the old mask. Threads created afterwards inherit
  // the blocked mask, so the signal stays pending until sigtimedwait picks it up.
  explicit InterruptWatcher(std::function<void()> on_interrupt)
      : on_interrupt_(std::move(on_interrupt)) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
    thread_ = std::thread([this] { watch(); });
  }
  // The loop sees done_ within one 200 ms wait, so the join takes at most about that long. The old
  // mask is restored only after the thread has stopped.
  ~InterruptWatcher() {
    done_ = true;
    thread_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

 private:
  void watch() {
    const timespec poll{0, 200'000'000};
    while (!done_) {
      // Only a received SIGINT triggers the callback; a timeout returns -1 and just loops.
      if (sigtimedwait(&signals_, nullptr, &poll) == SIGINT) on_interrupt_();
    }
  }

  std::function<void()> on_interrupt_;
  sigset_t signals_;
  sigset_t previous_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

void run_augment(platform::Session& session, const JobArguments& arguments) {
  augment_job::AugmentJobOptions options;
  // Without --work-dir, the default in AugmentJobOptions is kept.
  if (auto folder = arguments.get("work-dir")) options.work_parent = *folder;
  augment_job::AugmentJob(session, arguments.action_id, options).start_processing();
}

void run_augment_dynamic(platform::Session& session, const JobArguments& arguments) {
  augment_runner::RunInterrupt interrupt;
  const InterruptWatcher watcher([&interrupt] { interrupt.interrupt(); });
  augment_runner::AugmentJob(session, arguments.action_id, &interrupt).start_processing();
}

void run_chain(platform::Session&, const JobArguments& arguments) {
  augment_runner::RunInterrupt interrupt;
  const InterruptWatcher watcher([&interrupt] { interrupt.interrupt(); });
  if (auto chain_file = arguments.get("chain")) {
    augment_runner::run_with_custom_config(chain_file, &interrupt);
  } else {
    augment_runner::initialize_and_run_pipeline(&interrupt);
  }
}

}  // namespace

JobEntry augment_job() {
  return {"augment",
          "augment the training items of a dataset version with fixed transform lists",
          true,
          {{"work-dir", "DIR", "where the job's own folder is made (default: the temp folder)"}},
          run_augment};
}

JobEntry augment_dynamic_job() {
  return {"augment-dynamic",
          "run each augmentation chain of the action as one streaming pipeline over Kafka",
          true,
          {},
          run_augment_dynamic};
}

JobEntry run_chain_job() {
  JobEntry entry{"run-chain",
                 "run one augmentation chain (the sample chain, or --chain FILE) over Kafka "
                 "(ORVANE_KAFKA_BROKERS), without an action",
                 false,
                 {{"chain", "FILE", "a chain in the engine's shape (default: the sample chain)"}},
                 run_chain};
  // Set after construction because the aggregate initialiser above does not reach this field. The
  // runner therefore needs no backend for this job.
  entry.needs_backend = false;
  return entry;
}

}  // namespace orvane_data_processing::job_runner
