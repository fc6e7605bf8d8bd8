/*
 * Builds the partition-based import pipeline from an importer's plan. build_import_pipeline
 * fetches the annotation files, runs the plan maker, and looks up unprocessed partitions before
 * assemble wires everything. assemble appends the update stage and gives each stage its own
 * bounded input queue. One producer per partition feeds the first queue, and each stage feeds the
 * next. A PartitionTally shared between the counted stage wrappers and the stop callback carries
 * errored and skipped counts into the partition report.
 */
#include "platform/server/import_assembly.hpp"

#include <exception>
#include <map>
#include <memory>
#include <utility>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "platform/server/dataset_files.hpp"
#include "platform/server/sample_properties.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::server {
namespace {

using PartitionSizes = std::map<std::int64_t, std::int64_t>;

// Items per partition of a batch (items or entries). A batch comes from one
// partition's producer: an element naming no partition (one that is no
// record, say) counts under the partition its neighbours name, -1 when none
// does.
PartitionSizes partition_sizes(const Json& batch) {
  PartitionSizes sizes;
  if (!batch.is_array()) return sizes;
  // Unnamed elements are added to the last partition number seen in the batch. For example, [p3,
  // none, p3] gives {3: 3}, and a batch with no numbers at all gives {-1: n}.
  std::int64_t batch_partition = -1;
  std::int64_t unnamed = 0;
  for (const Json& element : batch) {
    const Json* number = find_key(batch_element_item(element), "partitionNum");
    if (number != nullptr && number->is_number_integer()) {
      batch_partition = number->get<std::int64_t>();
      ++sizes[batch_partition];
    } else {
      ++unnamed;
    }
  }
  if (unnamed > 0) sizes[batch_partition] += unnamed;
  return sizes;
}

// Queued batches per worker of the pulling stage: enough to keep every
// worker busy, few enough that a whole dataset never sits in memory.
std::size_t queue_capacity(std::size_t pulling_threads) {
  // For example, 10 workers get a queue of 22 batches.
  return 2 * pulling_threads + 2;
}

// A stage call that counts what it loses: every item of a batch whose call
// raises is errored, every item a leaving-out stage drops is skipped.
Pipeline<Json>::StageFn counted(std::function<Json(Json)> process, bool may_leave_out,
                                std::shared_ptr<PartitionTally> tally) {
  return [process = std::move(process), may_leave_out,
          tally = std::move(tally)](Json batch) -> std::optional<Json> {
    // The counts are taken before the batch is moved into the stage.
    const PartitionSizes before = partition_sizes(batch);
    Json result;
    try {
      result = process(std::move(batch));
    } catch (...) {
      // The whole batch counts as errored, and the exception is rethrown so the pipeline still
      // sees the failure.
      for (const auto& [partition, count] : before) tally->add_errored(partition, count);
      throw;
    }
    if (may_leave_out) {
      const PartitionSizes after = partition_sizes(result);
      for (const auto& [partition, count] : before) {
        const auto kept = after.find(partition);
        // For example, before {3: 50} and after {3: 47} adds 3 skipped, and a partition missing
        // from the result counts whole. A stage that adds items never produces a negative count.
        const std::int64_t left_out = count - (kept == after.end() ? 0 : kept->second);
        if (left_out > 0) tally->add_skipped(partition, left_out);
      }
    }
    return result;
  };
}

ServerPipeline assemble(const ServerPipelineArgs& args, ImportPlan plan,
                        const std::vector<std::int64_t>& partitions) {
  auto tally = std::make_shared<PartitionTally>();
  auto pipeline = std::make_unique<Pipeline<Json>>();

  std::function<Json(Json)> update = plan.update;
  if (!update) {
    update = [rpc = args.rpc, dataset_id = args.dataset_id,
              version = args.target_version](Json batch) {
      return batch_update_dataset_items(std::move(batch), *rpc, dataset_id, version);
    };
  }
  // The write-back is always the last stage, after every stage of the plan.
  plan.stages.push_back(ImportStage{"Update Dataset Items", kUpdateThreads, std::move(update)});

  std::vector<QueuePtr<Json>> queues;
  for (const auto& stage : plan.stages) {
    // Queue i is the input of stage i. The list is never empty because the update stage was just
    // added.
    queues.push_back(make_queue<Json>(queue_capacity(stage.num_threads)));
  }
  PartitionItemsOptions producer_options;
  producer_options.batch_size = plan.batch_size;
  for (const std::int64_t partition : partitions) {
    pipeline->add_producer(
        [rpc = args.rpc, dataset_id = args.dataset_id, partition, queue = queues.front(),
         producer_options] {
          partition_items_producer(*rpc, dataset_id, partition, *queue, producer_options);
        },
        static_cast<int>(partition));
  }
  for (std::size_t index = 0; index < plan.stages.size(); ++index) {
    ImportStage& stage = plan.stages[index];
    const bool last = index + 1 == plan.stages.size();
    pipeline->add_stage(stage.name, counted(std::move(stage.process), stage.may_leave_out, tally),
                        queues[index], last ? nullptr : queues[index + 1], stage.num_threads, last);
  }
  pipeline->add_stop_callback(
      [args, partitions, tally, annotation_type = plan.annotation_type](std::vector<Json> results) {
        submit_partition_status(results, *args.rpc, args.action_record_id, args.dataset_id,
                                args.target_version, annotation_type, partitions, tally.get());
      });
  return pipeline;
}

}  // namespace

ServerPipeline build_import_pipeline(const ServerPipelineArgs& args,
                                     const ImportPlanMaker& make_plan) {
  try {
    log_info("Setting up processing pipeline for dataset %s version %s", args.dataset_id,
             args.target_version);
    const std::vector<std::string> annotation_files =
        get_annotation_files(*args.rpc, args.dataset_id, args.target_version);
    ImportPlan plan = make_plan(args, annotation_files);
    // Partitions are looked up only after the plan maker succeeds.
    const std::vector<std::int64_t> partitions =
        get_unprocessed_partitions(*args.rpc, args.dataset_id, args.target_version);
    log_info("Found %d unprocessed partitions", partitions.size());
    ServerPipeline pipeline = assemble(args, std::move(plan), partitions);
    log_info("Pipeline configuration complete:\n%s", pipeline->describe_stages());
    return pipeline;
  } catch (const std::exception& error) {
    log_error("Error setting up pipeline: %s", redact_urls_in_text(error.what()));
    // The error is logged with URLs redacted, then rethrown unchanged.
    throw;
  }
}

ImportStage image_properties_stage() {
  return ImportStage{"Calculate Image Properties", 10, [](Json batch) {
                       return batch_calculate_sample_properties(std::move(batch));
                     }};
}

ImportStage incomplete_image_properties_stage() {
  return ImportStage{
      "Calculate Image Properties", 10, [](Json entries) {
        require_type(entries.is_array(), "batch", "a list");
        for (Json& entry : entries) {
          const Json* complete = find_key(entry, "is_complete");
          // Only a boolean true skips an entry. A missing or non-boolean is_complete gets
          // measured.
          if (complete != nullptr && complete->is_boolean() && complete->get<bool>()) {
            continue;
          }
          entry = calculate_image_properties(std::move(entry));
        }
        return entries;
      }};
}

Json write_back_converted(Json batch, const std::function<void(Json& item)>& convert,
                          const std::function<Json(Json batch)>& update) {
  require_type(batch.is_array(), "batch", "a list");
  Json convertible = Json::array();
  Json refused = Json::array();
  for (Json& element : batch) {
    Json& item = batch_element_item(element);
    try {
      // convert edits the item in place. Only Error is caught; any other exception aborts the
      // whole batch, which the counted wrapper then tallies as errored.
      convert(item);
      convertible.push_back(std::move(element));
    } catch (const Error& error) {
      const Json* id = find_key(item, "_id");
      log_error("Dataset item %s is not written: %s", id == nullptr ? "None" : to_text(*id),
                error.what());
      item["status"] = "errored";
      refused.push_back(std::move(element));
    }
  }
  Json written = update(std::move(convertible));
  // Refused items are appended after the written ones, keeping their "errored" status.
  for (Json& element : refused) written.push_back(std::move(element));
  return written;
}

}  // namespace orvane_data_processing::platform::server
