#pragma once
// The stop callback of both export pipelines: once "Download Images" has
// handled every item, writes the annotation files of the export format.

#include <string>
#include <vector>

#include "core/json.hpp"

namespace orvane_data_processing::train_export {

// `dataset_items` holds the stage's per-element results, each a list of items.
void process_final_annotations(const std::vector<Json>& dataset_items,
                               const std::string& base_dataset_path,
                               const std::string& input_format, const std::string& dataset_version);

}  // namespace orvane_data_processing::train_export
