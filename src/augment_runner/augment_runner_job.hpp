#pragma once
// The dynamic augmentation job: each augmentation chain of the action runs
// as one streaming pipeline, one after the other; then one completion call
// marks the augmentation done. It reports "SUCCESS" only when every chain
// published its target and the completion call succeeded; otherwise
// "FAILED" with what each chain published, and the job raises.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "augment_runner/run_interrupt.hpp"
#include "core/json.hpp"
#include "platform/action_status.hpp"
#include "platform/session.hpp"

namespace orvane_data_processing::augment_runner {

// What one chain came to.
struct ChainOutcome {
  Json augmentation_id;       // null when the chain was not parsed
  std::int64_t target = 0;    // TotalNewImages
  std::size_t published = 0;  // items the run reported "completed"
  std::string failure;        // empty when the run ended without error
  bool reached_target() const {
    return failure.empty() && published >= static_cast<std::size_t>(target);
  }
};

class AugmentJob {
 public:
  // Reads the action document (jobParams, actionDetails: objects when
  // present) and converts the chains; every failure here is raised and
  // nothing is reported. `interrupt`, when given, stops the running chain
  // and every later one.
  AugmentJob(const platform::Session& session, const std::string& action_record_id,
             RunInterrupt* interrupt = nullptr);

  // Sends one status update (the six keys, never the job parameters).
  void update_status(const std::string& step_code, const std::string& status,
                     const std::string& status_description);

  void start_processing();

  const Json& formatted_augmentations() const noexcept { return formatted_augmentations_; }
  const std::vector<ChainOutcome>& outcomes() const noexcept { return outcomes_; }

 private:
  ChainOutcome run_chain(const Json& chain);
  // The completion call's failure, or nothing when it succeeded.
  std::optional<std::string> call_completion_api();

  std::shared_ptr<platform::RpcClient> rpc_;
  platform::JobAction action_;
  RunInterrupt* interrupt_;
  Json job_params_;
  Json dataset_id_;
  Json source_dataset_version_;
  Json target_dataset_version_;
  Json formatted_augmentations_;
  Json kafka_config_;
  // The id of the chain parsed last (null before any), named by the completion call.
  Json last_augmentation_id_;
  std::vector<ChainOutcome> outcomes_;
};

}  // namespace orvane_data_processing::augment_runner
