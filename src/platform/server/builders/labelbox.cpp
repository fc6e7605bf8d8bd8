// The "labelbox" import pipeline: a Labelbox export of bounding boxes (see
// labelbox_plan.hpp).

#include "format_readers/labelbox_boxes/labelbox_boxes.hpp"
#include "platform/server/builders.hpp"
#include "platform/server/labelbox_plan.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::server {

ODP_SERVER_PIPELINE_BUILDER(get_labelbox_server_processing_pipeline) {
  return build_labelbox_pipeline(
      ODP_SERVER_PIPELINE_ARGS,
      LabelboxImporter{&labelbox_boxes::get_labelbox_image_details,
                       &labelbox_boxes::add_labelbox_dataset_items_details,
                       &labelbox_boxes::add_labelbox_dataset_item_local_file_path});
}

}  // namespace orvane_data_processing::platform::server
