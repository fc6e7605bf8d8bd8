// The "mscoco_video" import pipeline, chosen by the dataset's media layout:
//   "frames" (a registered folder, its videos cut into frames): the
//            frame-based COCO video files read once, each batch merged, and
//            written back as video items;
//   "videos" (a source URL of whole videos): the video ingest pipeline,
//            which merges the clip-level details, downloads and measures
//            each video and writes the items back with their annotations.

#include <memory>
#include <utility>

#include "core/logging.hpp"
#include "format_readers/framecoco_import/framecoco_import.hpp"
#include "platform/backend_helpers.hpp"
#include "platform/server/builders.hpp"
#include "platform/server/dataset_files.hpp"
#include "platform/server/import_assembly.hpp"
#include "platform/server/sample_properties.hpp"
#include "video_ingest/video_ingest.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::server {
namespace {

// The dataset record's `mediaLayout`; "frames" when it names none.
std::string media_layout(RpcClient& rpc, const std::string& dataset_id) {
  // Runs when the builder is called, before the pipeline starts, so the layout is fixed for the
  // whole run.
  const Json response = rpc.get("/v2/dataset/" + url_encode(dataset_id));
  const Json& dataset = require_backend_data(response, "dataset request");
  const Json* layout = find_key(dataset, "mediaLayout");
  // A missing or non-string mediaLayout falls back to "frames".
  return layout != nullptr && layout->is_string() ? layout->get<std::string>() : "frames";
}

// Wraps this server's download, measuring and annotation-file helpers as the callbacks the video
// ingest pipeline calls; none of the callbacks captures state.
ServerPipeline video_ingest_pipeline(const ServerPipelineArgs& args) {
  video_ingest::VideoIngestSteps steps;
  steps.get_annotation_files = [](RpcClient& rpc, const std::string& dataset_id,
                                  const std::string& version) {
    return get_annotation_files(rpc, dataset_id, version);
  };
  steps.batch_download_samples = [](Json batch, const video_ingest::VideoIngestArgs& ingest) {
    // Each batch is downloaded into the job folder the ingest pipeline passes in, not one chosen
    // here.
    return batch_download_samples(std::move(batch), ingest.job_folder);
  };
  steps.batch_calculate_sample_properties = [](Json batch,
                                               const std::function<Json(Json)>& measure) {
    return batch_calculate_sample_properties(std::move(batch), measure);
  };
  // Write-back retries pause as long as the import pipelines do, and frame_videos_plan uses the
  // same pause below.
  steps.update.retry_pause = import_retry_policy().pause;
  return video_ingest::get_mscoco_video_ingest_processing_pipeline({args.rpc,
                                                                    args.dataset_id,
                                                                    args.target_version,
                                                                    args.action_record_id,
                                                                    args.destination_bucket_alias,
                                                                    args.account_number,
                                                                    args.project_id,
                                                                    {}},
                                                                   steps);
}

ImportPlan frame_videos_plan(const ServerPipelineArgs& args,
                             const std::vector<std::string>& annotation_files) {
  // The annotation files are parsed once per plan and shared by pointer, so each batch's stage
  // reads the same parsed data without parsing it again.
  auto details = std::make_shared<const framecoco_import::VideoAnnotations>(
      framecoco_import::get_video_mscoco_annotations(annotation_files));
  ImportPlan plan;
  plan.batch_size = kVideoBatchSize;
  plan.stages.push_back(ImportStage{
      "Add Dataset Items Details", 5,
      [details](Json batch) {
        return framecoco_import::add_video_mscoco_dataset_items_details(std::move(batch), *details);
      },
      true});
  // The shared RpcClient and copies of the id and version are captured, so the callback stays
  // valid after args is gone.
  plan.update = [rpc = args.rpc, dataset_id = args.dataset_id,
                 version = args.target_version](Json batch) {
    video_ingest::VideoUpdateOptions options;
    // Picks how each frame-based video item is turned into an update entry before it is written
    // back.
    options.entry_fn = video_ingest::frame_video_item_update_entry;
    options.retry_pause = import_retry_policy().pause;
    return video_ingest::batch_update_video_dataset_items(std::move(batch), *rpc, dataset_id,
                                                          version, options);
  };
  return plan;
}

}  // namespace

ODP_SERVER_PIPELINE_BUILDER(get_video_mscoco_server_processing_pipeline) {
  const ServerPipelineArgs args = ODP_SERVER_PIPELINE_ARGS;
  const std::string layout = media_layout(*rpc, dataset_id);
  log_info("Dataset %s holds %s", dataset_id, layout);
  // Only the exact string "videos" picks the ingest pipeline; any other layout, the "frames"
  // fallback included, goes through the frame-based import plan.
  if (layout == "videos") return video_ingest_pipeline(args);
  return build_import_pipeline(args, frame_videos_plan);
}

}  // namespace orvane_data_processing::platform::server
