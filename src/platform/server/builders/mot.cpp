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
        return video_details_plan<mot::MotDetails>(args, mot::get_mot_annotations(annotation_files),
                                                   &mot::add_mot_dataset_items_details);
      });
}

}  // namespace orvane_data_processing::platform::server
