// The "yolo" import pipeline: the label files and the class list are read
// once; each batch is measured from its images' headers, merged with its
// details, and written back with its boxes converted from normalised YOLO
// form to COCO pixels against the measured size. An item whose size could
// not be measured is errored, never written with normalised boxes.

#include <memory>
#include <utility>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "format_readers/yolo_import/yolo_import.hpp"
#include "platform/server/builders.hpp"
#include "platform/server/import_assembly.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::server {
namespace {

Json write_back_in_pixels(Json batch, RpcClient& rpc, const std::string& dataset_id,
                          const std::string& version) {
  return write_back_converted(
      std::move(batch), [](Json& item) { yolo_import::convert_item_annotations_to_coco(item); },
      [&](Json convertible) {
        return batch_update_dataset_items(std::move(convertible), rpc, dataset_id, version);
      });
}

}  // namespace

ODP_SERVER_PIPELINE_BUILDER(get_yolo_server_processing_pipeline) {
  const ServerPipelineArgs args = ODP_SERVER_PIPELINE_ARGS;
  return build_import_pipeline(
      args, [](const ServerPipelineArgs& args, const std::vector<std::string>& annotation_files) {
        auto details = std::make_shared<const yolo_import::YoloImageDetailsResult>(
            yolo_import::get_yolo_image_details(annotation_files));
        ImportPlan plan;
        plan.stages.push_back(image_properties_stage());
        plan.stages.push_back(ImportStage{"Add Dataset Items Details", 5,
                                          [details](Json batch) {
                                            return yolo_import::add_yolo_dataset_items_details(
                                                std::move(batch), details->images_details);
                                          },
                                          true});
        plan.update = [rpc = args.rpc, dataset_id = args.dataset_id,
                       version = args.target_version](Json batch) {
          return write_back_in_pixels(std::move(batch), *rpc, dataset_id, version);
        };
        return plan;
      });
}

}  // namespace orvane_data_processing::platform::server
