#pragma once
// DAVIS layout: labels/<split>/<frame stem>_<category>.txt (YOLO lines, one
// file per frame and category), ImageSets/<split>.txt and "data.yaml".

#include <string>

#include "train_export/annotations/item_list.hpp"

namespace orvane_data_processing::train_export {

void write_davis_yolo_annotations(const std::string& local_path, const ItemList& dataset_items,
                                  const std::string& dataset_version);

}  // namespace orvane_data_processing::train_export
