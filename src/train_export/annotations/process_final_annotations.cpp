/*
 * Flattens the download stage's batches into one ItemList and hands it to the writer chosen by the
 * export format. The format is matched case-insensitively. An unknown format writes nothing yet
 * still logs success. An empty batch vector returns early with a warning, but a vector of empty
 * batches still reaches the writer with zero items.
 */
#include "train_export/annotations/process_final_annotations.hpp"

#include <algorithm>
#include <cctype>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "train_export/annotations/coco_annotations.hpp"
#include "train_export/annotations/davis_annotations.hpp"
#include "train_export/annotations/item_list.hpp"
#include "train_export/annotations/kinetics_labels.hpp"
#include "train_export/annotations/video_coco_annotations.hpp"
#include "train_export/annotations/yolo_labels.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {
namespace {

// Casting through unsigned char keeps std::tolower defined for bytes above 127.
std::string lower_case(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return text;
}

// Every batch is checked before any is taken, so a bad batch fails the call
// before anything is logged or written.
ItemList flatten(const std::vector<Json>& batches) {
  std::size_t total = 0;
  for (const Json& batch : batches) {
    require_type(batch.is_array(), "dataset_items element", "a list");
    total += batch.size();
  }
  ItemList items;
  // The references point into `batches`, not into `items`, so they remain valid after return for
  // as long as the caller's vector lives unchanged.
  items.reserve(total);
  for (const Json& batch : batches) {
    for (const Json& item : batch) items.emplace_back(item);
  }
  return items;
}

}  // namespace

void process_final_annotations(const std::vector<Json>& dataset_items,
                               const std::string& base_dataset_path,
                               const std::string& input_format,
                               const std::string& dataset_version) {
  if (dataset_items.empty()) {
    log_warning("No items to process for annotations");
    return;
  }
  const ItemList items = flatten(dataset_items);
  log_info("Processing final annotations for %d items", items.size());
  log_debug("Base dataset path: %s", base_dataset_path);
  log_debug("Input format: %s", input_format);

  // Only this lowered copy is compared; the debug line above shows the caller's original spelling.
  const std::string format = lower_case(input_format);
  if (format == "yolo") {
    log_info("Writing YOLO format labels");
    write_yolo_labels(base_dataset_path, items, dataset_version);
  } else if (format == "kinetics") {
    write_kinetics_labels(base_dataset_path, items, dataset_version);
  } else if (format == "mscoco_video") {
    write_video_coco_annotations(base_dataset_path, items, dataset_version);
  } else if (format == "davis") {
    write_davis_yolo_annotations(base_dataset_path, items, dataset_version);
  } else if (format == "mscoco" || format == "coco") {
    log_info("Writing MSCOCO format annotations");
    write_mscoco_annotation_files(base_dataset_path, items, dataset_version);
  }
  log_info("TRAIN EXPORT SUCCESS");
}

}  // namespace orvane_data_processing::train_export
