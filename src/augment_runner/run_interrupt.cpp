/*
 * Keeps the interrupt flag and the watched pipeline under one mutex, so an interrupt always
 * reaches a pipeline: interrupt() stops the one registered, and Watch stops one registered after
 * an interrupt.
 */
#include "augment_runner/run_interrupt.hpp"

namespace orvane_data_processing::augment_runner {

void RunInterrupt::interrupt() {
  std::lock_guard lock(mutex_);
  interrupted_ = true;
  if (running_ != nullptr) running_->request_stop();
}

RunInterrupt::Watch::Watch(RunInterrupt* owner, augment_stream::StreamingPipeline& pipeline)
    : owner_(owner) {
  if (owner_ == nullptr) return;
  std::lock_guard lock(owner_->mutex_);
  owner_->running_ = &pipeline;
  if (owner_->interrupted_) pipeline.request_stop();
}

RunInterrupt::Watch::~Watch() {
  if (owner_ == nullptr) return;
  std::lock_guard lock(owner_->mutex_);
  owner_->running_ = nullptr;
}

}  // namespace orvane_data_processing::augment_runner
