// The "labelbox_classes" import pipeline: a Labelbox export of image classes
// given as radio answers (see labelbox_plan.hpp).

#include "format_readers/labelbox_classes/labelbox_classes.hpp"

#include "platform/server/builders.hpp"
#include "platform/server/labelbox_plan.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::server {

ODP_SERVER_PIPELINE_BUILDER(get_labelbox_classes_server_processing_pipeline) {
  return build_labelbox_pipeline(
      ODP_SERVER_PIPELINE_ARGS,
      LabelboxImporter{&labelbox_classes::get_labelbox_classes_image_details,
                       &labelbox_classes::add_labelbox_classes_dataset_items_details,
                       &labelbox_classes::add_labelbox_classes_dataset_item_local_file_path});
}

}  // namespace orvane_data_processing::platform::server
