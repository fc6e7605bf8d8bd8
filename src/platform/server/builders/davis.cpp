// The "davis" import pipeline: the masks are renamed by their video in the
// job's folder and read once with the split lists; each batch of video
// items is merged with its videos' objects (items without an annotated
// frame are left out) and written back.

#include <memory>
#include <utility>

#include "format_readers/davis_mask_import/davis_mask_import.hpp"
#include "platform/server/builders.hpp"
#include "platform/server/import_assembly.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::server {

ODP_SERVER_PIPELINE_BUILDER(get_davis_mask_import_server_processing_pipeline) {
  namespace davis = format_readers::davis_mask_import;
  const ServerPipelineArgs args = ODP_SERVER_PIPELINE_ARGS;
  return build_import_pipeline(
      args, [](const ServerPipelineArgs& args, const std::vector<std::string>& annotation_files) {
        return video_details_plan<davis::DavisDetails>(
            args, davis::get_davis_annotations(annotation_files),
            &davis::add_davis_dataset_items_details);
      });
}

}  // namespace orvane_data_processing::platform::server
