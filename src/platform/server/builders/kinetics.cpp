// The "kinetics" import pipeline: the annotation CSV files are read once;
// each video is probed, given split, activity class and the annotations of
// its video and split; the first frames are uploaded beside the dataset and
// the items written back.

#include <memory>
#include <utility>

#include "format_readers/kinetics_clip_import/kinetics_clip_import.hpp"
#include "platform/server/builders.hpp"
#include "platform/server/first_frame_upload.hpp"
#include "platform/server/import_assembly.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::server {

ODP_SERVER_PIPELINE_BUILDER(get_kinetics_server_processing_pipeline) {
  const ServerPipelineArgs args = ODP_SERVER_PIPELINE_ARGS;
  return build_import_pipeline(args, [](const ServerPipelineArgs& pipeline_args,
                                        const std::vector<std::string>& annotation_files) {
    auto details = std::make_shared<const kinetics_clip_import::KineticsAnnotations>(
        kinetics_clip_import::get_kinetics_annotations(annotation_files));
    ImportPlan plan;
    plan.batch_size = kVideoBatchSize;
    plan.annotation_type = "classification";
    plan.stages.push_back(
        ImportStage{"Add Dataset Items Details", 5,
                    [details](Json batch) {
                      return kinetics_clip_import::add_kinetics_dataset_items_details(
                          std::move(batch), *details);
                    },
                    true});
    plan.update = [pipeline_args](Json batch) {
      return upload_first_frames_and_update(std::move(batch), pipeline_args);
    };
    return plan;
  });
}

}  // namespace orvane_data_processing::platform::server
