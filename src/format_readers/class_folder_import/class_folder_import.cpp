/*
 * Implements the two class-folder stages. add_imagenet_dataset_items_details checks each item,
 * derives split, class and annotation from its fileLocation through the shared class-folder
 * layout, writes them into the item and wraps it in a processed entry.
 * get_classwise_splits_imagenet tallies merged items per class into four split slots held in a
 * DetailsIndex, then expands them into nested objects with a total. count_index maps a split value
 * to its slot in kCountOrder.
 */
#include "format_readers/class_folder_import/class_folder_import.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/details_index.hpp"
#include "format_readers/common/importer_records.hpp"

namespace odp = orvane_data_processing;
namespace fr = odp::format_readers;

namespace orvane_data_processing::class_folder_import {
namespace {

// The order in which this importer's counts are kept and written.
constexpr std::array<std::string_view, 4> kCountOrder = {"train", "test", "val", "unassigned"};

std::size_t count_index(const Json& split_type) {
  const std::string text =
      split_type.is_string() ? split_type.get<std::string>() : to_text(split_type);
  for (std::size_t index = 0; index < kCountOrder.size(); ++index) {
    if (kCountOrder[index] == text) return index;
  }
  throw KeyError(text);
}

}  // namespace

Json add_imagenet_dataset_items_details(Json batch_dataset_items) {
  require_type(batch_dataset_items.is_array(), "batch_dataset_items", "a list");
  fr::log_debug_redacted("Batch dataset items: %s", batch_dataset_items);
  Json processed = Json::array();
  // Each item is changed in place and then moved into its entry. The batch is a by-value copy, so
  // the caller's data is untouched.
  for (Json& item : batch_dataset_items) {
    require_type(item.is_object(), "a dataset item", "a dict");
    const Json* location = find_key(item, "fileLocation");
    require_type(location != nullptr && location->is_string(), "fileLocation", "a str");
    ClassFolderDetails details = get_imagenet_dataset_item_details(location->get<std::string>());
    item["splitType"] = std::move(details.split_type);
    item["category"] = std::move(details.category);
    item["annotations"] = std::move(details.annotations);
    const bool complete = item.contains("image_height") && item.contains("image_width");
    processed.push_back(fr::processed_item_entry(std::move(item), complete));
  }
  fr::log_debug_redacted("Processed batch: %s", processed);
  return processed;
}

Json get_classwise_splits_imagenet(const std::vector<Json>& dataset_items_batches) {
  // The Json copy of all batches is built only when debug logging is on.
  if (spdlog::should_log(spdlog::level::debug)) {
    fr::log_debug_redacted("Dataset items batches: %s", Json(dataset_items_batches));
  }
  fr::DetailsIndex<std::array<std::int64_t, 4>> counts;
  for (const Json& batch : dataset_items_batches) {
    // A batch that is not a list is skipped rather than rejected.
    if (!batch.is_array()) continue;
    for (const Json& item : batch) {
      const Json* category = find_key(item, "category");
      const Json* split_type = find_key(item, "splitType");
      if (category == nullptr || category->is_null() || split_type == nullptr ||
          split_type->is_null()) {
        continue;
      }
      const std::string name =
          category->is_string() ? category->get<std::string>() : to_text(*category);
      std::array<std::int64_t, 4>* record = counts.find(name);
      // A class seen for the first time gets a zeroed record of four counts.
      if (record == nullptr) record = &counts.store(name, {});
      (*record)[count_index(*split_type)] += 1;
    }
  }
  // An empty tally gives JSON null, not an empty object.
  if (counts.empty()) return nullptr;
  Json result = Json::object();
  for (const auto& [name, record] : counts) {
    Json& entry = result[name] = Json::object();
    std::int64_t total = 0;
    for (std::size_t index = 0; index < kCountOrder.size(); ++index) {
      // For example, train 3 and val 1 give {train: 3, test: 0, val: 1, unassigned: 0, total: 4}.
      entry[std::string(kCountOrder[index])] = record[index];
      total += record[index];
    }
    entry["total"] = total;
  }
  return result;
}

}  // namespace orvane_data_processing::class_folder_import
