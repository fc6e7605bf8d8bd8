#pragma once
// How a user's interrupt reaches the streaming pipeline that is running:
// the runner registers its pipeline while it waits for it, and interrupt()
// (from a signal-watching thread) asks that pipeline to stop. What was
// already queued is still handled; nothing further is started.

#include <atomic>
#include <mutex>

#include "augment_stream/streaming_pipeline.hpp"

namespace orvane_data_processing::augment_runner {

class RunInterrupt {
 public:
  // Asks the registered pipeline, and any registered later, to stop.
  void interrupt();
  bool interrupted() const noexcept { return interrupted_; }

  // Registers `pipeline` while alive; a pipeline registered after an
  // interrupt is asked to stop at once.
  class Watch {
   public:
    Watch(RunInterrupt* owner, augment_stream::StreamingPipeline& pipeline);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

   private:
    RunInterrupt* owner_;
  };

 private:
  std::mutex mutex_;
  augment_stream::StreamingPipeline* running_ = nullptr;
  std::atomic<bool> interrupted_{false};
};

// The log line of an interrupted run.
inline constexpr const char* kInterruptedLine = "Pipeline execution interrupted by user";

}  // namespace orvane_data_processing::augment_runner
