/*
 * Builds and runs the fixed augmentation job. get_augment_job_pipeline wires one producer and six
 * stages through six bounded queues: each stage reads the previous stage's output queue. The
 * stages share one AugmentWorkspace that holds the run's folder, the picture store and the
 * per-stage loss counts. AugmentJob reads its parameters when it is constructed. start_processing
 * runs the pipeline, then registers partition numbers and statistics, removes the folder and
 * inserts the items, in that order. Any exception reports "FAILED" and is raised again.
 */
#include "augment_job/augment_job.hpp"

#include <utility>
#include <vector>

#include "augment_job/working_keys.hpp"
#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "intake_helpers/constants.hpp"
#include "intake_helpers/upload/partition_registration.hpp"
#include "train_export/dataset_items_producer.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_job {
namespace {

// Worker threads given to add_stage for each stage; only the filter stage runs on a single thread.
constexpr std::size_t kFilterThreads = 1;
constexpr std::size_t kDownloadThreads = 15;
constexpr std::size_t kStageThreads = 10;

// Stage names in pipeline order, built once on first call; they set the order of the per-stage
// loss summary.
const std::vector<std::string>& stage_names() {
  static const std::vector<std::string> names = {kFilterStage,  kDownloadStage, kAugmentStage,
                                                 kAddressStage, kSaveStage,     kUploadStage};
  return names;
}

// KeyError when `key` is absent, TypeError when its value is not text.
std::string require_text_param(const Json& params, const char* key) {
  return odp::require_text(odp::require_key(params, key), key);
}

// An error's text for a log line or a status: no URL query, nothing unprintable.
std::string loggable(const std::exception& error) {
  return odp::escape_unprintable(odp::redact_urls_in_text(error.what()));
}

}  // namespace

std::unique_ptr<platform::Pipeline<Json>> get_augment_job_pipeline(
    std::shared_ptr<platform::RpcClient> rpc, const std::string& dataset_id,
    const std::string& dataset_version, const Json& augmentation_configs,
    AugmentWorkspace& workspace, int max_attempts, const std::string& bucket_alias,
    const std::string& account_number) {
  // Checked here so that a non-list fails before any transform or queue is built.
  odp::require_type(augmentation_configs.is_array(), "augmentation_configs", "a list");
  if (max_attempts < 1) throw odp::ValueError("max_attempts must be at least 1");
  // Every configuration is turned into a Compose once, up front, so a configuration the catalogue
  // refuses fails before any thread starts. The shared_ptr keeps the transforms alive for as long
  // as the augment stage lambda holds them.
  auto transforms = std::make_shared<const std::vector<augment_transforms::Compose>>(
      create_augmentation_fns(augmentation_configs));

  using platform::make_queue;
  // queues[i] feeds stage i, and the producer fills queues[0]. From the augment stage's output on,
  // items carry picture handles, so queues[3] to queues[5] use the smaller capacity.
  std::vector<platform::QueuePtr<Json>> queues = {
      make_queue<Json>(kItemQueueCapacity),    make_queue<Json>(kItemQueueCapacity),
      make_queue<Json>(kItemQueueCapacity),    make_queue<Json>(kPictureQueueCapacity),
      make_queue<Json>(kPictureQueueCapacity), make_queue<Json>(kPictureQueueCapacity)};

  auto pipeline = std::make_unique<platform::Pipeline<Json>>();
  // Values are captured by copy so they outlive this call; `workspace` is captured by reference,
  // which is why it must outlive the pipeline.
  pipeline->add_producer([rpc, dataset_id, dataset_version, queue = queues[0]] {
    train_export::dataset_items_producer(*rpc, dataset_id, dataset_version, queue);
  });
  pipeline->add_stage(
      kFilterStage,
      [dataset_version, &workspace](Json batch) {
        return filter_dataset_items(std::move(batch), dataset_version, &workspace.losses);
      },
      queues[0], queues[1], kFilterThreads);
  pipeline->add_stage(
      kDownloadStage,
      [&workspace](Json batch) { return download_images(std::move(batch), workspace); }, queues[1],
      queues[2], kDownloadThreads);
  pipeline->add_stage(
      kAugmentStage,
      [transforms, dataset_id, &workspace](Json batch) {
        return augment_dataset_items(std::move(batch), *transforms, dataset_id, workspace);
      },
      queues[2], queues[3], kStageThreads);
  pipeline->add_stage(
      kAddressStage,
      [rpc, bucket_alias, account_number, &workspace](Json batch) {
        return add_batch_presigned_upload_urls(std::move(batch), *rpc,
                                               std::string(intake_helpers::SAMPLES_PARTITION_TYPE),
                                               bucket_alias, account_number, &workspace.losses);
      },
      queues[3], queues[4], kStageThreads);
  pipeline->add_stage(
      kSaveStage,
      [&workspace](Json batch) { return save_augmented_images(std::move(batch), workspace); },
      queues[4], queues[5], kStageThreads);
  pipeline->add_stage(
      kUploadStage,
      [max_attempts, &workspace](Json batch) {
        return upload_batch_files(std::move(batch), workspace, max_attempts);
      },
      queues[5], nullptr, kStageThreads);
  return pipeline;
}

AugmentJob::AugmentJob(const platform::Session& session, const std::string& action_record_id,
                       AugmentJobOptions options)
    : rpc_(session.rpc), action_(rpc_, action_record_id), options_(std::move(options)) {
  const Json& params = action_.job_params();
  odp::log_info("Job parameters: %s", platform::masked_text(params));
  dataset_id_ = require_text_param(params, "dataset_id");
  dataset_version_ = require_text_param(params, "dataset_version");
  // Kept as given; its type is checked only when the pipeline is built.
  augmentations_ = odp::require_key(params, "augmentations");
}

void AugmentJob::update_status(const std::string& step_code, const std::string& status,
                               const std::string& status_description) {
  action_.update_status(step_code, status, status_description);
}

Json AugmentJob::run_pipeline(AugmentWorkspace& workspace) {
  // Uses the default of five upload attempts and an empty bucket alias and account number.
  auto pipeline =
      get_augment_job_pipeline(rpc_, dataset_id_, dataset_version_, augmentations_, workspace);
  pipeline->start();
  pipeline->wait_to_finish_processing_and_stop();

  // Counts are indexed like stages(), one per stage, and count whole batches whose stage call
  // raised. For example, counts {0, 2, 0, 0, 0, 0} give "<second stage's name> 2".
  const std::vector<std::size_t> raised = pipeline->raised_counts();
  std::string lost_chunks;
  for (std::size_t index = 0; index < raised.size(); ++index) {
    if (raised[index] == 0) continue;
    if (!lost_chunks.empty()) lost_chunks += ", ";
    lost_chunks += pipeline->stages()[index].name + " " + std::to_string(raised[index]);
  }
  // The summary is logged before any throw, so losses are visible even when the run fails.
  odp::log_info("Items left out per stage: %s", workspace.losses.summary(stage_names()));
  if (!lost_chunks.empty()) throw odp::Error("batches of items were lost: " + lost_chunks);
  // A new picture made but not stored would be silently missing.
  const std::size_t unstored =
      workspace.losses.count(kAddressStage) + workspace.losses.count(kSaveStage);
  if (unstored > 0) {
    throw odp::Error(std::to_string(unstored) + " augmented images could not be stored");
  }

  Json items = Json::array();
  for (Json& item : pipeline->get_all_items_from_last_stage()) {
    // Internal working keys are stripped so they never reach the inserted items.
    for (const char* key : kWorkingKeys) item.erase(key);
    items.push_back(std::move(item));
  }
  return items;
}

void AugmentJob::start_processing() {
  try {
    update_status("DCKR_PROC", "OK", "Dataset started augmentation");
    ScratchFolder folder(options_.work_parent);
    AugmentWorkspace workspace;
    workspace.folder = folder.path();
    Json items = run_pipeline(workspace);
    intake_helpers::update_partitions_numbers(*rpc_, dataset_id_, items, "partitionNumber");
    // Must run before folder.remove(), because it reads each new file's size inside the folder.
    const Json stats = calculate_partition_stats(items, workspace.folder);
    intake_helpers::create_partition_stats(*rpc_, stats, dataset_id_, dataset_version_,
                                           dataset_version_);
    folder.remove();
    batch_insert_dataset_items(items, dataset_id_, *rpc_);
    update_status("SUCCESS", "SUCCESS", "Dataset Augmentation completed");
  } catch (const std::exception& error) {
    const std::string text = loggable(error);
    odp::log_error("Error in start_processing: %s", text);
    update_status("FAILED", "FAILED", "Dataset augmentation failed: " + text);
    throw;
  }
}

}  // namespace orvane_data_processing::augment_job
