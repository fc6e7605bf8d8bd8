/*
 * Runs the shared second stage. merge_details_into_items walks the batch and asks the rule for
 * each item's details. It merges them in with merge_fields, judges completeness with is_complete,
 * and wraps the item in a processed entry.
 */
#include "format_readers/common/details_merge.hpp"

#include <utility>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/importer_records.hpp"
#include "platform/backend_helpers.hpp"

namespace orvane_data_processing::format_readers {

void merge_fields(Json& item, Json details) {
  for (auto& [key, value] : details.get_ref<Json::object_t&>()) item[key] = std::move(value);
}

bool is_complete(const Json& item, Completeness completeness) {
  for (const char* key : {"image_height", "image_width"}) {
    const Json* value = find_key(item, key);
    if (value == nullptr) return false;
    // Under sizes_hold_values a null size fails while 0 passes; the other modes only need the key
    // to be present.
    if (completeness == Completeness::sizes_hold_values && value->is_null()) return false;
  }
  return true;
}

Json merge_details_into_items(Json batch, const MergeRule& rule) {
  require_type(batch.is_array(), "batch_dataset_items", "a list");
  Json processed = Json::array();
  for (Json& item : batch) {
    // Empty items are dropped before the object check, so with skip_empty_items an empty value
    // never raises TypeError.
    if (rule.skip_empty_items && !platform::is_truthy(item)) continue;
    require_type(item.is_object(), "dataset item", "a mapping");
    DetailsMatch match = rule.find_details(item);
    if (!match.details) {
      log_warning("'%s' not found in images_details", escape_unprintable(match.key));
      continue;
    }
    require_type(match.details->is_object(), "image details", "a mapping");
    // Judged on the details themselves, or on the item they were merged into.
    const bool from_details = rule.completeness == Completeness::details_sizes_present;
    // This must be judged before the merge below, which moves the details out.
    const bool details_complete =
        from_details && is_complete(*match.details, Completeness::sizes_present);
    merge_fields(item, std::move(*match.details));
    const bool complete = from_details ? details_complete : is_complete(item, rule.completeness);
    processed.push_back(processed_item_entry(std::move(item), complete));
  }
  return processed;
}

}  // namespace orvane_data_processing::format_readers
