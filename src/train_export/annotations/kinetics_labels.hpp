#pragma once
// Kinetics layout: annotations/{train,val,test}.csv with one row per
// activity segment of the exported version.

#include <string>

#include "train_export/annotations/item_list.hpp"

namespace orvane_data_processing::train_export {

void write_kinetics_labels(const std::string& local_path, const ItemList& dataset_items,
                           const std::string& dataset_version);

// The video's file name without its extension (folders kept): the
// youtube_id column.
std::string kinetics_youtube_id(const std::string& filename);

}  // namespace orvane_data_processing::train_export
