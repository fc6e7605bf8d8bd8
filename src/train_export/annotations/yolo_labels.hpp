#pragma once
// YOLO layout: labels/<split>/<stem>.txt per image and "data.yaml".

#include <cstdint>
#include <string>

#include "train_export/annotations/category_ids.hpp"
#include "train_export/annotations/item_list.hpp"
#include "train_export/item_fields.hpp"

namespace orvane_data_processing::train_export {

// Writes one label file per image item with a split (box lines, then polygon
// lines) and then "data.yaml". Per-annotation failures are logged and
// skipped; anything else ends the call, as does an export without any
// category ("Categories dictionary is empty", after the label files).
void write_yolo_labels(const std::string& local_path, const ItemList& dataset_items,
                       const std::string& dataset_version);

// Categories of the items' annotations for the version, numbered from
// `start_id` in first-seen order.
CategoryIds get_categories_id_map(const ItemList& dataset_items, std::int64_t start_id = 0,
                                  const std::string& dataset_version = kDefaultVersion);

// "data.yaml" for the map: names, nc and the three image folders, keys
// sorted. Throws ValueError("Categories dictionary is empty") for an empty map.
void write_data_yaml(const CategoryIds& categories_id_map, const std::string& yaml_file_path);

}  // namespace orvane_data_processing::train_export
