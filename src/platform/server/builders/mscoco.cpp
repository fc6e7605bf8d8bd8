// The "mscoco" import pipeline: the COCO files are read once; each batch is
// merged with its details, the items whose details carry no size are
// measured from their images' headers, and the batch is written back.

#include <memory>
#include <utility>

#include "format_readers/coco_import/coco_import.hpp"
#include "platform/server/builders.hpp"
#include "platform/server/import_assembly.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::server {

ODP_SERVER_PIPELINE_BUILDER(get_mscoco_server_processing_pipeline) {
  const ServerPipelineArgs args = ODP_SERVER_PIPELINE_ARGS;
  return build_import_pipeline(
      args, [](const ServerPipelineArgs&, const std::vector<std::string>& annotation_files) {
        auto details = std::make_shared<const coco_import::CocoDetailsMap>(
            coco_import::get_msococo_images_details(annotation_files));
        ImportPlan plan;
        plan.stages.push_back(ImportStage{"Add Dataset Items Details", 5,
                                          [details](Json batch) {
                                            return coco_import::add_mscoco_dataset_items_details(
                                                std::move(batch), *details);
                                          },
                                          true});
        plan.stages.push_back(incomplete_image_properties_stage());
        return plan;
      });
}

}  // namespace orvane_data_processing::platform::server
