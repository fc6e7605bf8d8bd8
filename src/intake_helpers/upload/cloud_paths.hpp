#pragma once
// Cloud paths: the name under which an uploaded file is stored for its
// dataset: the dataset id, optionally the version, then a path derived from
// the file's local path, "/" between components. A cloud path never climbs
// out of its dataset: a file that would need ".." is refused or reduced to
// its file name, depending on the rule.

#include <string>

namespace orvane_data_processing::intake_helpers {

// Path of the file below the dataset folder. Throws ValueError for a file
// outside the folder, an empty file path, or an id or version that is not a
// single path component.
std::string get_cloud_file_path(const std::string& dataset_id, const std::string& dataset_version,
                                const std::string& base_dataset_path, const std::string& file_path,
                                bool include_version_in_cloud_path = false);

// MOT layout: the path below the dataset folder for a file inside it, the
// bare file name otherwise. Logs the result at debug level.
std::string get_video_mot_cloud_file_path(const std::string& dataset_id,
                                          const std::string& dataset_version,
                                          const std::string& base_dataset_path,
                                          const std::string& file_path,
                                          bool include_version_in_cloud_path = false);

// COCO-style video layout: for a file inside the dataset folder, the path from
// the component nearest to the file that carries the folder's own name; the
// bare file name otherwise.
std::string get_video_mscoco_cloud_file_path(const std::string& dataset_id,
                                             const std::string& dataset_version,
                                             const std::string& base_dataset_path,
                                             const std::string& file_path,
                                             bool include_version_in_cloud_path = false);

}  // namespace orvane_data_processing::intake_helpers
