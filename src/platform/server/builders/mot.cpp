// The "mot" import pipeline: the sequence files are renamed by split and
// video in the job's folder and read once; each batch of video items is
// merged with its videos' details (items without an annotated frame are
// left out) and written back with its frames' boxes.

#include <memory>
#include <utility>

#include "format_readers/mot_track_import/mot_track_import.hpp"
#include "platform/server/builders.hpp"
#include "platform/server/import_assembly.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::server {

ODP_SERVER_PIPELINE_BUILDER(get_mot_track_import_server_processing_pipeline) {
  namespace mot = format_readers::mot_track_import;
  const ServerPipelineArgs args = ODP_SERVER_PIPELINE_ARGS;
  return build_import_pipeline(
      args, [](const ServerPipelineArgs& args, const std::vector<std::string>& annotation_files) {
        auto details =
            std::make_shared<const mot::MotDetails>(mot::get_mot_annotations(annotation_files));
        ImportPlan plan;
        plan.batch_size = kVideoBatchSize;
        plan.stages.push_back(ImportStage{"Add Dataset Items Details", 5,
                                          [details](Json batch) {
                                            return mot::add_mot_dataset_items_details(
                                                std::move(batch), *details);
                                          },
                                          true});
        plan.update = [rpc = args.rpc, dataset_id = args.dataset_id,
                       version = args.target_version](Json batch) {
          return batch_update_video_items(std::move(batch), *rpc, dataset_id, version);
        };
        return plan;
      });
}

}  // namespace orvane_data_processing::platform::server
