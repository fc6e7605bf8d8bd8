#pragma once
// The image export's stage: saves every item of a chunk under the export
// folder in the layout of the export format and returns the items saved.

#include <optional>
#include <string>

#include "core/json.hpp"
#include "train_export/claimed_paths.hpp"

namespace orvane_data_processing::train_export {

// Downloads each item's `fileLocation` to its path from get_image_path and
// returns the items whose file was saved and decodes as an image, moved out
// of `dataset_items` in chunk order. A skipped or failing item is logged and
// left out; the rest of the chunk goes on. `claimed_paths` is shared by every
// worker of one export: an item whose target file an earlier item claimed is
// skipped.
Json download_images(Json dataset_items, const std::string& input_format,
                     const std::string& base_dataset_path, const std::string& dataset_version,
                     ClaimedPaths& claimed_paths);

// Target file of an item: <base>/images/<split>/[<category>/]<file name>,
// the category level for formats whose name contains "imagenet". Creates the
// folder. nullopt when the item has no place: a split other than train, val
// or test, no category for the category layout, or a name that is not a
// safe single path component.
std::optional<std::string> get_image_path(const std::string& base_dataset_path,
                                          const Json& dataset_item, const std::string& input_format,
                                          const std::string& dataset_version);

}  // namespace orvane_data_processing::train_export
