// The "imagenet" import pipeline: images sorted into split and class folders
// are measured from their headers, given split, class and one class
// annotation from their own paths, and written back; at the end the written
// items are counted by class and split.

#include <memory>
#include <utility>

#include "core/logging.hpp"
#include "format_readers/class_folder_import/class_folder_import.hpp"
#include "platform/partition_items.hpp"
#include "platform/server/builders.hpp"
#include "platform/server/import_assembly.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::server {

ODP_SERVER_PIPELINE_BUILDER(get_imagenet_server_processing_pipeline) {
  const ServerPipelineArgs args = ODP_SERVER_PIPELINE_ARGS;
  ServerPipeline pipeline =
      build_import_pipeline(args, [](const ServerPipelineArgs&, const std::vector<std::string>&) {
        ImportPlan plan;
        plan.annotation_type = "classification";
        plan.stages.push_back(image_properties_stage());
        plan.stages.push_back(ImportStage{
            "Add Dataset Items Details", 5, [](Json batch) {
              return class_folder_import::add_imagenet_dataset_items_details(std::move(batch));
            }});
        return plan;
      });
  // Runs after the partition report, so only a run that succeeded is counted.
  pipeline->add_stop_callback([](std::vector<Json> results) {
    Json written = Json::array();
    const auto take = [&written](Json& element) {
      Json& item = batch_element_item(element);
      const Json* status = find_key(item, "status");
      if (status != nullptr && *status == "processed") written.push_back(std::move(item));
    };
    for (Json& result : results) {
      if (!result.is_array()) continue;
      for (Json& element : result) take(element);
    }
    const Json counts =
        class_folder_import::get_classwise_splits_imagenet(std::vector<Json>{std::move(written)});
    log_info("Class-wise splits: %s", counts);
  });
  return pipeline;
}

}  // namespace orvane_data_processing::platform::server
