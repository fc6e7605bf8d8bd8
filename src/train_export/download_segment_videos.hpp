#pragma once
// The video export's stage: puts the media of every video item of a chunk
// under the export folder, the way the export format asks for.

#include <optional>
#include <string>

#include "core/json.hpp"
#include "train_export/claimed_paths.hpp"

namespace orvane_data_processing::train_export {

// "davis": the item's annotated frames; "mscoco_video": one video assembled
// from its frames (left out when none was written); any other format
// ("kinetics"): the whole video file at get_video_save_path. Returns the
// items handled, moved out of `dataset_items` in order; a failing item is
// logged and left out. `claimed_paths` keeps two whole-video items from
// writing one file.
Json download_segment_videos(Json dataset_items, const std::string& input_format,
                             const std::string& base_dataset_path,
                             const std::string& dataset_version, ClaimedPaths& claimed_paths);

// Target of a whole-video download, its folder created:
// "kinetics": <base>/videos/<split>/<category>/<name of the first fileInfo's
// video>; "mscoco_video": <base>/videos/<split>/<name of the item's filename>.
// nullopt for an empty or unsafe name, a split outside train, val, test and
// unassigned, a missing or unsafe category, or another format.
std::optional<std::string> get_video_save_path(const std::string& base_dataset_path,
                                               const Json& dataset_item,
                                               const std::string& input_format,
                                               const std::string& dataset_version);

}  // namespace orvane_data_processing::train_export
