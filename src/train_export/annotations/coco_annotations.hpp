#pragma once
// COCO detection files annotations/{train,test,val}.json of an image export.

#include <functional>
#include <string>

#include "core/json.hpp"
#include "train_export/annotations/category_ids.hpp"
#include "train_export/annotations/item_list.hpp"
#include "train_export/item_fields.hpp"

namespace orvane_data_processing::train_export {

// The text written as an image's "date_captured"; the default reads the local
// wall clock anew for each image ("%Y-%m-%d %H:%M:%S"). Tests fix it.
using CaptureClock = std::function<std::string()>;
std::string local_time_text();

// One file per split that has items; categories numbered from 1 over all
// items, the same list in every file.
void write_mscoco_annotation_files(const std::string& local_path, const ItemList& dataset_items,
                                   const std::string& dataset_version,
                                   const CaptureClock& clock = local_time_text);

// Builds the document of `dataset_items` and writes it, indented by two.
void write_mscoco_annotation_file(const ItemList& dataset_items,
                                  const CategoryIds& categories_id_map,
                                  const std::string& ann_json_path,
                                  const std::string& dataset_version = kDefaultVersion,
                                  const CaptureClock& clock = local_time_text);

Json get_mscoco_images(const ItemList& dataset_items, const CaptureClock& clock = local_time_text);

Json get_mscoco_annotations(const ItemList& dataset_items, const CategoryIds& categories_id_map,
                            const std::string& dataset_version = kDefaultVersion);

Json get_mscoco_categories(const CategoryIds& categories_id_map);

}  // namespace orvane_data_processing::train_export
