#pragma once
// The one assembly of every partition-based import pipeline. An importer
// describes its stages (an ImportPlan); the assembly wires them:
//
//   stage one, at build:  the plan maker runs once, on the caller's thread,
//                         with the local paths of the version's annotation
//                         files (relative to the job's folder); whatever it
//                         reads is shared read-only by its stage functions
//   producers:            one partition_items_producer per unprocessed
//                         partition (batches of plan.batch_size items)
//   the plan's stages:    in order, each over a bounded queue
//   "Update Dataset Items": 10 workers writing each batch back
//   stop callback:        submit_partition_status, reporting per partition
//                         what was processed, incomplete, skipped, errored
//
// Nothing is lost silently: a stage call that raises counts its batch's
// items as errored (and the pipeline counts the call); items that a stage
// flagged `may_leave_out` drops count as skipped. The report raises over
// errored items, so the job ends "FAILED" with their numbers.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "platform/partition_items.hpp"
#include "platform/server/server_pipeline.hpp"

namespace orvane_data_processing::platform::server {

// One batch stage: a list of items (or of processed-item entries) in, the
// list to pass on out. It may raise; the batch is then lost and counted.
struct ImportStage {
  std::string name;
  std::size_t num_threads = 5;
  std::function<Json(Json batch)> process;
  // A merge stage returns entries only for the items it keeps; the ones it
  // leaves out are counted as skipped.
  bool may_leave_out = false;
};

struct ImportPlan {
  std::size_t batch_size = kImageBatchSize;  // kVideoBatchSize for videos
  std::vector<ImportStage> stages;
  std::string annotation_type = "detection";
  // The writer of the last stage; empty: batch_update_dataset_items. It
  // returns the batch with `status` "processed" or "errored" on each item.
  std::function<Json(Json batch)> update;
};

// Stage one of a format: called once at build with the annotation files.
using ImportPlanMaker = std::function<ImportPlan(const ServerPipelineArgs& args,
                                                 const std::vector<std::string>& annotation_files)>;

inline constexpr std::size_t kUpdateThreads = 10;

// Builds the pipeline (not started). Raises what get_annotation_files,
// the plan maker or get_unprocessed_partitions raise, after logging
// "Error setting up pipeline: <error>".
ServerPipeline build_import_pipeline(const ServerPipelineArgs& args,
                                     const ImportPlanMaker& make_plan);

// The plan of a video format whose details are read once at build and merged
// in one stage: "Add Dataset Items Details" (5 workers sharing the details
// read-only), then batch_update_video_items.
template <typename Details>
ImportPlan video_details_plan(const ServerPipelineArgs& args, Details details,
                              Json (*merge)(Json batch, const Details& details)) {
  auto shared = std::make_shared<const Details>(std::move(details));
  ImportPlan plan;
  plan.batch_size = kVideoBatchSize;
  plan.stages.push_back(
      ImportStage{"Add Dataset Items Details", 5,
                  [shared, merge](Json batch) { return merge(std::move(batch), *shared); }, true});
  plan.update = [rpc = args.rpc, dataset_id = args.dataset_id,
                 version = args.target_version](Json batch) {
    return batch_update_video_items(std::move(batch), *rpc, dataset_id, version);
  };
  return plan;
}

// The stage that measures image items (batch_calculate_sample_properties
// with calculate_image_properties), 10 workers.
ImportStage image_properties_stage();

// The stage that measures the entries a merge stage left incomplete (their
// details carried no usable size) the same way, 10 workers; complete
// entries pass as they are. Takes and returns processed-item entries.
ImportStage incomplete_image_properties_stage();

// The write-back of a format whose stored form needs a last conversion:
// `convert` runs on each item; an item it refuses (raising Error) is logged,
// marked "errored" and never written, the others go through `update`.
Json write_back_converted(Json batch, const std::function<void(Json& item)>& convert,
                          const std::function<Json(Json batch)>& update);

}  // namespace orvane_data_processing::platform::server
