// Stage two of the YOLO importer: details merged into dataset items.

#include "core/errors.hpp"
#include "format_readers/common/details_merge.hpp"
#include "format_readers/yolo_import/label_file.hpp"
#include "format_readers/yolo_import/yolo_import.hpp"
#include "platform/backend_helpers.hpp"

namespace orvane_data_processing::yolo_import {

Json add_yolo_dataset_items_details(Json batch_dataset_items,
                                    const YoloDetailsMap& images_details) {
  // The lookup rule handed to merge_details_into_items. It turns an item's filename into a stem
  // key, attaches a JSON copy of the stored details when the key is found, and otherwise leaves
  // details empty.
  const auto find_details = [&images_details](const Json& item) {
    const Json* filename = find_key(item, "filename");
    if (filename == nullptr) throw KeyError("filename");
    require_type(filename->is_string(), "filename", "a text");
    format_readers::DetailsMatch match{
        strip_last_extension(filename->get_ref<const std::string&>()), std::nullopt};
    // Stems that several splits share are filed per split.
    const Json* location = find_key(item, "fileLocation");
    // An item without fileLocation passes a null JSON to get_corresponding_split_type. For
    // example, split "train" and stem "0001" give "train/0001", the key stage one uses only for
    // stems shared by several splits.
    const std::string split_key =
        platform::get_corresponding_split_type(location == nullptr ? Json() : *location) + "/" +
        match.key;
    const YoloImageDetails* details = images_details.find(split_key);
    // A stem met in a single split is stored under the bare stem, so the bare key is tried
    // whenever the split-qualified key is absent.
    if (details == nullptr) details = images_details.find(match.key);
    if (details != nullptr) match.details = details->to_json();
    return match;
  };
  return format_readers::merge_details_into_items(
      std::move(batch_dataset_items),
      format_readers::MergeRule{find_details, format_readers::Completeness::sizes_hold_values});
}

}  // namespace orvane_data_processing::yolo_import
