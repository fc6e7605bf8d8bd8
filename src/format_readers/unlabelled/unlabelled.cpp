/*
 * Turns a batch of dataset items into merge entries for images that come without labels: each item
 * must be an object, gets empty labelling fields, and is wrapped with a completeness flag taken
 * only from whether its size keys are present.
 */
#include "format_readers/unlabelled/unlabelled.hpp"

#include <utility>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::unlabelled {

Json add_unlabelled_dataset_items_details(Json batch_dataset_items) {
  require_type(batch_dataset_items.is_array(), "batch_dataset_items", "a list");
  // Items carry signed addresses: shown without their queries.
  const bool debug = spdlog::should_log(spdlog::level::debug);
  if (debug)
    log_debug("Batch dataset items: %s", redact_urls_in_text(to_text(batch_dataset_items)));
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
  if (debug) log_debug("Processed batch: %s", redact_urls_in_text(to_text(processed)));
  return processed;
}

}  // namespace orvane_data_processing::unlabelled
