#pragma once
// The layout-relative tail of a dataset file's path, kept in the local
// separator form. Neither function makes the path absolute.

#include <optional>
#include <string>

namespace orvane_data_processing::intake_helpers {

// YouTube-BB: the path from the folder that holds the first "train", "test"
// or "val" component on; nullopt when no component is a split folder.
std::optional<std::string> get_youtube_bb_relative_path(const std::string& abs_path);

// DAVIS: the last four components (file, video, split, data type); nullopt
// for a path of fewer than four components.
std::optional<std::string> get_davis_relative_path(const std::string& abs_path);

}  // namespace orvane_data_processing::intake_helpers
