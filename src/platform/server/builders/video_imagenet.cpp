// The "video_imagenet" import pipeline: videos sorted into split and class
// folders get split, class and one class annotation from their addresses and
// are probed for size, rate, length and first frame; the first frames are
// uploaded beside the dataset and the items written back.

#include <utility>

#include "format_readers/clip_class_import/clip_class_import.hpp"
#include "platform/server/builders.hpp"
#include "platform/server/first_frame_upload.hpp"
#include "platform/server/import_assembly.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::server {

ODP_SERVER_PIPELINE_BUILDER(get_clip_class_import_server_processing_pipeline) {
  const ServerPipelineArgs args = ODP_SERVER_PIPELINE_ARGS;
  return build_import_pipeline(
      args, [](const ServerPipelineArgs& pipeline_args, const std::vector<std::string>&) {
        ImportPlan plan;
        plan.batch_size = kVideoBatchSize;
        plan.annotation_type = "classification";
        plan.stages.push_back(ImportStage{
            "Add Dataset Items Details", 5,
            [](Json batch) {
              return clip_class_import::add_video_imagenet_dataset_items_details(std::move(batch));
            },
            true});
        plan.update = [pipeline_args](Json batch) {
          return upload_first_frames_and_update(std::move(batch), pipeline_args);
        };
        return plan;
      });
}

}  // namespace orvane_data_processing::platform::server
