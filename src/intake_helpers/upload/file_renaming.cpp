/*
 * Renames per-video annotation files in place so that names repeated in every video folder become
 * distinct: DAVIS masks take their folder's name as a suffix, and MOT files take "_train_" plus
 * their sequence folder. Each function splits the path, checks whether the name already carries
 * its suffix so a repeated call returns without moving anything, and only then builds the new name
 * and moves the file through rename_without_replacing.
 */
#include "intake_helpers/upload/file_renaming.hpp"

#include <vector>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "intake_helpers/text_case.hpp"
#include "intake_helpers/upload/file_operations.hpp"
#include "intake_helpers/upload/path_components.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {
namespace {

// An empty folder (a bare file name) yields the name alone, so no leading separator is added.
std::string join_folder(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : odp::path_join({folder, name});
}

// A file lying directly in a split folder takes its own whole name as its
// sequence name: "seqinfo.ini" becomes "seqinfo_train_seqinfo.ini.ini". This
// recognises such a result, so a second call leaves it alone.
bool is_renamed_file_of_split_folder(const std::string& file_name) {
  const std::string marker = "_train_";
  const std::string ext = odp::path_splitext(file_name).second;
  // Every occurrence of the marker is tried, because the original stem may itself contain
  // "_train_". Trace for "seqinfo_train_seqinfo.ini.ini": ext is ".ini", stem "seqinfo", rest
  // "seqinfo.ini.ini", which loses ".ini" to become "seqinfo.ini" and splits into ("seqinfo",
  // ".ini"), so both parts match.
  for (std::size_t at = file_name.find(marker); at != std::string::npos;
       at = file_name.find(marker, at + 1)) {
    const std::string stem = file_name.substr(0, at);
    const std::string rest = file_name.substr(at + marker.size());
    if (!rest.ends_with(ext)) continue;
    const auto [original_stem, original_ext] =
        odp::path_splitext(rest.substr(0, rest.size() - ext.size()));
    if (original_stem == stem && original_ext == ext) return true;
  }
  return false;
}

}  // namespace

std::string rename_davis_file(const std::string& file_path, std::string_view new_path_message) {
  const auto [dir_path, file_name] = odp::path_split(file_path);
  const auto [name, ext] = odp::path_splitext(file_name);
  // The extension is compared in lower case, so ".PNG" is renamed too.
  if (ascii_lower(ext) != ".png") return file_path;
  const std::string parent_folder = odp::path_basename(dir_path);
  // Example: "data/bear/00000.png" becomes "data/bear/00000_bear.png"; a second call sees "_bear"
  // and stops here.
  if (name.ends_with("_" + parent_folder)) return file_path;  // renamed before
  const std::string new_path = join_folder(dir_path, name + "_" + parent_folder + ext);
  odp::log_debug(new_path_message, new_path);
  rename_without_replacing(file_path, new_path);
  odp::log_debug("Renamed %s to %s", file_path, new_path);
  return new_path;
}

std::string rename_mot_file(const std::string& file_path) {
  const auto [dir_path, file_name] = odp::path_split(file_path);
  const auto [name, ext] = odp::path_splitext(file_name);
  const std::vector<std::string> parts = split_components(file_path);
  std::size_t split_index = parts.size();
  // The scan runs from the end, so the last split component wins; split_index left at parts.size()
  // means none was found.
  for (std::size_t i = parts.size(); i-- > 0;) {
    if (parts[i] == "train" || parts[i] == "test" || parts[i] == "val") {
      split_index = i;
      break;
    }
  }
  if (split_index + 1 >= parts.size()) {
    throw odp::ValueError("Could not determine video folder from path");
  }
  const std::string& video_folder = parts[split_index + 1];
  const std::string expected_suffix = "_train_" + video_folder;
  // For "mot/train/seqinfo.ini" the video folder is the file's own name, giving
  // "seqinfo_train_seqinfo.ini.ini". The marker is "_train_" whichever split was found.
  const bool file_in_split_folder = split_index + 2 == parts.size();
  if (name.ends_with(expected_suffix) ||
      (file_in_split_folder && is_renamed_file_of_split_folder(file_name))) {
    // The path is rebuilt from its split parts rather than returned verbatim.
    return join_folder(dir_path, file_name);
  }
  const std::string new_path = join_folder(dir_path, name + expected_suffix + ext);
  rename_without_replacing(file_path, new_path);
  return new_path;
}

}  // namespace orvane_data_processing::intake_helpers
