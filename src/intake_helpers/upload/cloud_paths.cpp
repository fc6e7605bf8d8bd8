/*
 * Builds the storage path of an uploaded file under its dataset. Each public function first
 * reduces the local file path to a relative part by its own rule. cloud_path then checks the id
 * and version and joins them in front of that part. get_cloud_file_path refuses files outside the
 * dataset folder. The two video rules first put both paths in absolute form through place_file and
 * fall back to the bare file name for a file outside the folder.
 */
#include "intake_helpers/upload/cloud_paths.hpp"

#include <filesystem>
#include <vector>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "intake_helpers/upload/path_components.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {
namespace {

std::string cloud_path(const std::string& dataset_id, const std::string& dataset_version,
                       const std::string& relative_part, bool include_version) {
  // The id always leads the path, so it is checked even when the version is left out.
  if (!odp::is_safe_component(dataset_id)) {
    throw odp::ValueError("dataset id is not usable in a cloud path: '" + dataset_id + "'");
  }
  // The version is checked only when it goes into the path, and an empty version skips the check.
  if (include_version && !dataset_version.empty() && !odp::is_safe_component(dataset_version)) {
    throw odp::ValueError("dataset version is not usable in a cloud path: '" + dataset_version +
                          "'");
  }
  if (include_version) return odp::path_join({dataset_id, dataset_version, relative_part});
  return odp::path_join({dataset_id, relative_part});
}

// A file lies inside the folder when the folder's components lead its own,
// compared component by component ("/data/set2" is not inside "/data/set").
bool lies_inside(const std::string& absolute_file, const std::string& absolute_base) {
  // Every absolute path lies inside the root, and the prefix test below would reject them all. For
  // "/" and "/a", the character after the one-character base is 'a', not '/'.
  if (absolute_base == "/") return true;
  // Example: "/data/set/a.mp4" against "/data/set" matches the 9-character prefix, and character 9
  // is '/', so it is inside.
  return absolute_file == absolute_base ||
         (absolute_file.size() > absolute_base.size() &&
          absolute_file.compare(0, absolute_base.size(), absolute_base) == 0 &&
          absolute_file[absolute_base.size()] == '/');
}

// The file and the dataset folder in absolute form, and whether the file
// lies inside the folder: the starting point of the two video layouts.
struct PlacedFile {
  std::string file;
  std::string base;
  bool inside;
};

PlacedFile place_file(const std::string& base_dataset_path, const std::string& file_path) {
  // `inside` starts false and is computed only once both paths are absolute, because lies_inside
  // compares plain text.
  PlacedFile placed{absolute_form(file_path), absolute_form(base_dataset_path), false};
  placed.inside = lies_inside(placed.file, placed.base);
  return placed;
}

}  // namespace

std::string get_cloud_file_path(const std::string& dataset_id, const std::string& dataset_version,
                                const std::string& base_dataset_path, const std::string& file_path,
                                bool include_version_in_cloud_path) {
  if (file_path.empty()) throw odp::ValueError("no path specified");
  const std::string relative = relative_path(file_path, base_dataset_path);
  // Only a leading whole ".." step counts as leaving the folder. "../other/a.jpg" is refused,
  // while a name such as "..x/a.jpg" matches neither test and is kept.
  if (relative == ".." || relative.rfind("../", 0) == 0) {
    throw odp::ValueError("file '" + file_path + "' lies outside the dataset folder '" +
                          base_dataset_path + "'");
  }
  return cloud_path(dataset_id, dataset_version, relative, include_version_in_cloud_path);
}

std::string get_video_mot_cloud_file_path(const std::string& dataset_id,
                                          const std::string& dataset_version,
                                          const std::string& base_dataset_path,
                                          const std::string& file_path,
                                          bool include_version_in_cloud_path) {
  const PlacedFile placed = place_file(base_dataset_path, file_path);
  // A file inside keeps its path below the folder. A file elsewhere is placed directly under the
  // dataset by its name alone.
  const std::string relative =
      placed.inside ? relative_path(placed.file, placed.base) : odp::path_basename(placed.file);
  std::string result =
      cloud_path(dataset_id, dataset_version, relative, include_version_in_cloud_path);
  odp::log_debug("constructed cloud file path: %s", result);
  return result;
}

std::string get_video_mscoco_cloud_file_path(const std::string& dataset_id,
                                             const std::string& dataset_version,
                                             const std::string& base_dataset_path,
                                             const std::string& file_path,
                                             bool include_version_in_cloud_path) {
  const PlacedFile placed = place_file(base_dataset_path, file_path);
  std::string relative = odp::path_basename(placed.file);
  if (placed.inside) {
    // Components of both absolute paths are compared, so the folder's last component is the name
    // searched for in the file's path.
    const std::vector<std::string> base_parts = split_components(placed.base);
    const std::vector<std::string> file_parts = split_components(placed.file);
    const std::string& folder_name = base_parts.back();
    // The loop walks from the last index down to 0 without unsigned wrap-around, so the match
    // nearest the file wins. Example: base "/x/clips" and file "/x/clips/v1/f.jpg" give
    // "clips/v1/f.jpg", starting with the folder's own name, unlike the MOT rule.
    for (std::size_t i = file_parts.size(); i-- > 0;) {
      if (file_parts[i] == folder_name) {
        relative = join_components(file_parts, i);
        break;
      }
    }
  }
  return cloud_path(dataset_id, dataset_version, relative, include_version_in_cloud_path);
}

}  // namespace orvane_data_processing::intake_helpers
