#pragma once
// The fixed augmentation job: every training item of a dataset version is
// augmented once per configured transform list; the new pictures are
// uploaded under new names, their partition (the next free one) is
// registered and the new items are inserted into the same version.
//
// Pipeline (queues bounded, chunks of up to 10 items):
//   paged items -> "Filter Dataset Items" (1) -> "Download Original Images"
//   (15) -> "Augment Dataset Items" (10) -> "Fetch Upload Presigned URLs" (10)
//   -> "Save Augmented Images" (10) -> "Upload Augmented Images" (10)
// then: partition numbers shifted, statistics registered, the run's folder
// removed, one insertion, "SUCCESS". Any failure on the way, a chunk a stage
// lost included, is reported as "FAILED" and raised.

#include <filesystem>
#include <memory>
#include <string>

#include "augment_job/partition_stats.hpp"
#include "augment_job/stages.hpp"
#include "augment_job/workspace.hpp"
#include "core/json.hpp"
#include "platform/action_status.hpp"
#include "platform/pipeline.hpp"
#include "platform/session.hpp"

namespace orvane_data_processing::augment_job {

// Chunks a queue may hold: pictures wait between the augmentation and the
// saving stage, so the queues from there on hold fewer.
inline constexpr std::size_t kItemQueueCapacity = 16;
inline constexpr std::size_t kPictureQueueCapacity = 4;

// The pipeline, not started. TypeError naming `augmentation_configs` unless
// it is a list, ValueError for `max_attempts` below 1; a configuration the
// catalogue refuses fails the build. `workspace` must outlive the pipeline.
std::unique_ptr<platform::Pipeline<Json>> get_augment_job_pipeline(
    std::shared_ptr<platform::RpcClient> rpc, const std::string& dataset_id,
    const std::string& dataset_version, const Json& augmentation_configs,
    AugmentWorkspace& workspace, int max_attempts = 5, const std::string& bucket_alias = "",
    const std::string& account_number = "");

struct AugmentJobOptions {
  // Where the run's own folder is made.
  std::filesystem::path work_parent = std::filesystem::temp_directory_path();
};

class AugmentJob {
 public:
  // Reads the action document: jobParams `dataset_id` and `dataset_version`
  // (text) and `augmentations` (checked when the pipeline is built). Every
  // failure here is raised; nothing is reported.
  AugmentJob(const platform::Session& session, const std::string& action_record_id,
             AugmentJobOptions options = {});

  // Sends one status update (the six keys, never the job parameters).
  void update_status(const std::string& step_code, const std::string& status,
                     const std::string& status_description);

  // Runs the job; on failure reports "FAILED" and raises the error again.
  void start_processing();

  const Json& action_doc() const noexcept { return action_.document(); }

 private:
  Json run_pipeline(AugmentWorkspace& workspace);

  std::shared_ptr<platform::RpcClient> rpc_;
  platform::JobAction action_;
  std::string dataset_id_;
  std::string dataset_version_;
  Json augmentations_;
  AugmentJobOptions options_;
};

}  // namespace orvane_data_processing::augment_job
