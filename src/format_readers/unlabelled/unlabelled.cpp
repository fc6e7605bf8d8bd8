#include "format_readers/unlabelled/unlabelled.hpp"

#include <utility>

#include "core/errors.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::unlabelled {

Json add_unlabelled_dataset_items_details(Json batch_dataset_items) {
  require_type(batch_dataset_items.is_array(), "batch_dataset_items", "a list");
  log_debug("Batch dataset items: %s", batch_dataset_items);
  Json processed = Json::array();
  for (Json& item : batch_dataset_items) {
    require_type(item.is_object(), "dataset item", "a dict");
    item["splitType"] = "unassigned";
    item["category"] = "";
    item["annotations"] = Json::array();
    const bool is_complete = item.contains("image_height") && item.contains("image_width");
    Json entry = Json::object();
    entry["sample_details"] = std::move(item);
    entry["is_complete"] = is_complete;
    processed.push_back(std::move(entry));
  }
  log_debug("Processed batch: %s", processed);
  return processed;
}

}  // namespace orvane_data_processing::unlabelled
