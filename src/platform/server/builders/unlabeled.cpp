// The "unlabeled" import pipeline: images without annotations are measured
// from their headers, then marked unassigned with no category and no
// annotations, and written back.

#include <utility>

#include "format_readers/unlabelled/unlabelled.hpp"
#include "platform/server/builders.hpp"
#include "platform/server/import_assembly.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::server {

ODP_SERVER_PIPELINE_BUILDER(get_unlabelled_server_processing_pipeline) {
  const ServerPipelineArgs args = ODP_SERVER_PIPELINE_ARGS;
  // No annotation files to read: stage one has nothing to do.
  return build_import_pipeline(
      args, [](const ServerPipelineArgs&, const std::vector<std::string>&) {
        ImportPlan plan;
        plan.stages.push_back(image_properties_stage());
        plan.stages.push_back(ImportStage{"Add Dataset Items Details", 5,
                                          [](Json batch) {
                                            return unlabelled::add_unlabelled_dataset_items_details(
                                                std::move(batch));
                                          },
                                          true});
        return plan;
      });
}

}  // namespace orvane_data_processing::platform::server
