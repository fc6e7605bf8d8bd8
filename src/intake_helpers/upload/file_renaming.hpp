#pragma once
// Renaming of annotation files whose names recur in every video folder, so
// that they stay apart once uploaded side by side. Both renamings are
// idempotent and never replace an existing file (IoError instead).

#include <string>
#include <string_view>

namespace orvane_data_processing::intake_helpers {

// DAVIS: a ".png" mask (any letter case) gets "_" and the name of its folder
// appended to its stem; other files are returned unchanged and not touched.
// Returns the file's path after the call. Before the move, the new path is
// logged at debug level with `new_path_message`: the upload and the import
// job each keep their own line for it.
std::string rename_davis_file(const std::string& file_path,
                              std::string_view new_path_message = "new path constructed: %s");

// MOT: the file gets "_train_" and its sequence folder (the component after
// the last "train", "test" or "val" folder) appended to its stem. Throws
// ValueError("Could not determine video folder from path") when the path has
// no split folder with a component after it. Returns the new path.
std::string rename_mot_file(const std::string& file_path);

}  // namespace orvane_data_processing::intake_helpers
