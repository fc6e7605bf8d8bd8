/*
 * Wires the labelling run as a pipeline over two bounded queues. The export's producer pages the
 * version's items into the first queue. The label stage predicts and annotates each batch, and the
 * update stage writes it back and then discards it. A BatchTally shared by both stages counts the
 * batches taken and the batches whose write-back left errored items; the caller weighs these
 * against the pipeline's raised count. All label workers send their predictions through one
 * PredictionRunner.
 */
#include "auto_annotate/labelling_pipeline.hpp"

#include <utility>
#include <vector>

#include "auto_annotate/annotations.hpp"
#include "auto_annotate/prediction_runner.hpp"
#include "core/errors.hpp"
#include "core/logging.hpp"
#include "platform/action_status.hpp"
#include "train_export/dataset_items_producer.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::auto_annotate {
namespace {

constexpr const char* kLabelStage = "Label Dataset Items";
constexpr const char* kUpdateStage = "Update Dataset Items";
// Batches waiting between the stages: enough to keep every worker busy,
// few enough that a large version does not sit in memory whole.
constexpr std::size_t kQueuedBatches = 100;

// Collects each item's address in batch order, which the label step relies on to match results to
// items. A missing or non-text `fileLocation` fails the whole batch.
std::vector<std::string> file_locations(const Json& batch) {
  std::vector<std::string> urls;
  urls.reserve(batch.size());
  for (const Json& item : batch) {
    const Json* location = find_key(item, "fileLocation");
    if (location == nullptr) throw KeyError("fileLocation");
    require_type(location->is_string(), "fileLocation", "a str");
    urls.push_back(location->get<std::string>());
  }
  return urls;
}

// One errored item marks the whole batch as unwritten, so the tally counts batches, not items.
bool has_errored_item(const Json& batch) {
  for (const Json& element : batch) {
    const Json* status = find_key(platform::batch_element_item(element), "status");
    if (status != nullptr && *status == "errored") return true;
  }
  return false;
}

}  // namespace

Json label_dataset_items(Json batch_dataset_items, PredictionRunner& predictions,
                         const std::string& project_type, const std::string& dataset_version) {
  Json& batch = batch_dataset_items;
  try {
    require_type(batch.is_array(), "batch_dataset_items", "a list");
    log_info("Processing batch of %s items", batch.size());
    // Result k belongs to item k because file_locations keeps the batch order; annotations are
    // written into the batch in place.
    const std::vector<Json> results = predictions.predict_all(file_locations(batch));
    for (std::size_t k = 0; k < results.size(); ++k) {
      add_dataset_item_annotations(batch[k], results[k], project_type);
    }
    if (spdlog::should_log(spdlog::level::debug)) {
      // Items carry signed file addresses: none may reach the log whole.
      log_debug("Successfully labeled batch: %s", platform::redacted_text(batch));
    }
    log_info("Successfully labeled batch");
    // Runs after annotation, so a missing height, width or area fails the batch before any of it
    // is written back.
    update_dataset_items_keys(batch, dataset_version);
    return batch_dataset_items;
  } catch (const std::exception& error) {
    log_error("Error labeling dataset items: %s", redact_urls_in_text(error.what()));
    throw;
  }
}

std::unique_ptr<platform::Pipeline<Json>> get_dataset_labelling_pipeline(
    const platform::Session& session, const std::string& dataset_id,
    const std::string& dataset_version, std::shared_ptr<platform::sdk::IDeployClient> deploy_client,
    const std::string& project_type, const LabellingOptions& options) {
  try {
    log_info("Creating dataset labeling pipeline...");
    std::shared_ptr<platform::RpcClient> rpc = session.rpc;
    if (!rpc) throw ValueError("the session has no backend client");
    if (options.label_workers < 1) throw ValueError("label_workers must be at least 1");
    auto dataset_items_queue = platform::make_queue<Json>(kQueuedBatches);
    auto update_dataset_items_queue = platform::make_queue<Json>(kQueuedBatches);
    auto pipeline = std::make_unique<platform::Pipeline<Json>>();
    // Without a tally from the caller a private one is made; the stages still count into it, but
    // nothing outside reads it.
    auto tally = options.tally ? options.tally : std::make_shared<BatchTally>();

    pipeline->add_producer([rpc, dataset_id, dataset_version, dataset_items_queue] {
      train_export::dataset_items_producer(*rpc, dataset_id, dataset_version, dataset_items_queue);
    });

    auto predictions = std::make_shared<PredictionRunner>(
        std::move(deploy_client), options.label_workers * kItemsPerBatch, options.prediction_retry);
    pipeline->add_stage(
        kLabelStage,
        [predictions, project_type, dataset_version, tally](Json batch) -> std::optional<Json> {
          // Counted before labelling, so batches that go on to raise are included in the total
          // that start_processing reports against.
          ++tally->batches;
          return label_dataset_items(std::move(batch), *predictions, project_type, dataset_version);
        },
        dataset_items_queue, update_dataset_items_queue, options.label_workers);

    // Written batches are not kept: the job needs only to know whether each
    // was written, and a whole version would otherwise sit in memory.
    pipeline->add_stage(
        kUpdateStage,
        [rpc, dataset_id, dataset_version, tally,
         retry = options.update_retry](Json batch) -> std::optional<Json> {
          const Json written = platform::batch_update_dataset_items(
              std::move(batch), *rpc, dataset_id, dataset_version, retry);
          if (has_errored_item(written)) ++tally->unwritten;
          // The stage returns nothing and has no output queue, so each batch ends here and written
          // batches are not kept.
          return std::nullopt;
        },
        update_dataset_items_queue, nullptr, kUpdateWorkers, true);

    log_info("Pipeline created successfully");
    return pipeline;
  } catch (const std::exception& error) {
    log_error("Error creating pipeline: %s", redact_urls_in_text(error.what()));
    throw;
  }
}

}  // namespace orvane_data_processing::auto_annotate
