#pragma once
// The labelling run: the version's items, paged by the export's producer in
// batches of at most 10, pass "Label Dataset Items" (one prediction per
// item, turned into the item's annotations and update keys) and "Update
// Dataset Items" (10 workers writing each labelled batch back).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "core/json.hpp"
#include "platform/partition_items.hpp"
#include "platform/pipeline.hpp"
#include "platform/sdk/deploy_client.hpp"
#include "platform/session.hpp"

namespace orvane_data_processing::auto_annotate {

class PredictionRunner;

// Items per batch the producer queues, hence predictions per label call.
inline constexpr std::size_t kItemsPerBatch = 10;
inline constexpr std::size_t kUpdateWorkers = 10;

// What became of the batches of a run (thread-safe counters).
struct BatchTally {
  std::atomic<std::size_t> batches{0};    // taken by the label stage
  std::atomic<std::size_t> unwritten{0};  // whose update left items "errored"
};

struct LabellingOptions {
  // Workers of "Label Dataset Items"; with batches of 10 items, at most ten
  // times as many predictions are in flight, on one shared pool.
  std::size_t label_workers = 4;
  platform::RetryPolicy prediction_retry{3, std::chrono::seconds(1)};
  // How often a batch's write-back is tried before its items count as "errored".
  platform::RetryPolicy update_retry{};
  // Filled during the run when given.
  std::shared_ptr<BatchTally> tally;
};

// Builds the pipeline, not started. Logs "Creating dataset labeling
// pipeline..." and "Pipeline created successfully", or "Error creating
// pipeline: <reason>" and raises.
std::unique_ptr<platform::Pipeline<Json>> get_dataset_labelling_pipeline(
    const platform::Session& session, const std::string& dataset_id,
    const std::string& dataset_version, std::shared_ptr<platform::sdk::IDeployClient> deploy_client,
    const std::string& project_type, const LabellingOptions& options = {});

// The label stage: predicts every item of the batch (its `fileLocation`),
// matches results to items by position, converts them to annotations and
// adds the update keys. Raises after "Error labeling dataset items:
// <reason>" when any of it fails; the batch is then not passed on.
Json label_dataset_items(Json batch_dataset_items, PredictionRunner& predictions,
                         const std::string& project_type, const std::string& dataset_version);

}  // namespace orvane_data_processing::auto_annotate
