#pragma once
// The importer of image datasets sorted into split folders and, below them,
// one folder per class (input type "imagenet"). It reads no annotation
// files: each item's class is the folder that holds its image, its split
// the one its storage path names, and it gets one class annotation without
// geometry.

#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "format_readers/common/class_folder_layout.hpp"

namespace orvane_data_processing::class_folder_import {

using format_readers::ClassFolderDetails;

// Split, class and the one class annotation of an image path (a URL loses
// its query; see class_folder_layout.hpp). Warns "No split type for image:
// %s, category: %s" when the path names no split.
inline ClassFolderDetails get_imagenet_dataset_item_details(std::string_view image_path) {
  return format_readers::class_folder_item_details(image_path);
}

// The second stage: writes `splitType`, `category` and `annotations` into
// every item of the batch (replacing earlier values where they stand) and
// returns one entry {"sample_details": item, "is_complete": bool} per item,
// in batch order; complete when the item holds `image_height` and
// `image_width`, whatever their values. TypeError when the batch is no list,
// an item no object, or an item's `fileLocation` no text (the call fails
// whole; no entries are returned).
Json add_imagenet_dataset_items_details(Json batch_dataset_items);

// Counts merged items by class and split: {class: {"train", "test", "val",
// "unassigned", "total"}}, classes in the order first met; items without a
// `category` or `splitType` (or with null) are passed over. Null when nothing
// was counted. KeyError for a split value other than the four.
Json get_classwise_splits_imagenet(const std::vector<Json>& dataset_items_batches);

}  // namespace orvane_data_processing::class_folder_import
