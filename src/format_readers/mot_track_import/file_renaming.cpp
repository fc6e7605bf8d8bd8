// Sequence files renamed so that their base names carry split and video:
// every video folder holds files of the same names.

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "format_readers/common/annotation_text.hpp"
#include "format_readers/mot_track_import/mot_track_import.hpp"
#include "intake_helpers/upload/file_operations.hpp"

namespace orvane_data_processing::format_readers::mot_track_import {
namespace {

bool is_split_folder(std::string_view component) {
  return component == "train" || component == "test" || component == "val";
}

// A file lying directly in a split folder takes its own name as its video:
// gt.txt becomes gt_train_gt.txt.txt. Recognises such a result, so that a
// second call leaves it alone.
bool is_renamed_in_split_folder(std::string_view stem, std::string_view extension,
                                std::string_view split) {
  const std::size_t fixed = split.size() + 2 + extension.size();
  if (stem.size() < fixed || (stem.size() - fixed) % 2 != 0) return false;
  const std::size_t original = (stem.size() - fixed) / 2;
  const std::string_view head = stem.substr(0, original);
  return stem == std::string(head) + "_" + std::string(split) + "_" + std::string(head) +
                     std::string(extension);
}

}  // namespace

std::optional<MotPlacement> mot_placement(std::string_view path) {
  // Components from the last: the deepest split folder wins, and it needs a
  // component after it.
  std::string_view after;  // the component after the one looked at
  std::size_t end = path.size();
  bool first = true;
  for (;;) {
    const std::size_t slash = end == 0 ? std::string_view::npos : path.rfind('/', end - 1);
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view component = path.substr(start, end - start);
    if (is_split_folder(component)) {
      if (first) return std::nullopt;
      return MotPlacement{std::string(component), std::string(after)};
    }
    if (slash == std::string_view::npos) return std::nullopt;
    after = component;
    end = slash;
    first = false;
  }
}

std::string rename_mot_file(const std::string& file_path) {
  log_debug("Renaming file: %s", file_path);
  const auto [folder, file_name] = path_split(file_path);
  const auto [stem, extension] = path_splitext(file_name);
  const std::string lower_extension = ascii_lower(extension);
  if (lower_extension != ".txt" && lower_extension != ".ini") return file_path;
  const std::optional<MotPlacement> placement = mot_placement(file_path);
  if (!placement) throw ValueError("Could not determine video folder from path");
  const std::string suffix = "_" + placement->split + "_" + placement->video;
  if (stem.ends_with(suffix)) return file_path;
  if (placement->video == file_name &&
      is_renamed_in_split_folder(stem, extension, placement->split)) {
    return file_path;
  }
  const std::string new_name = stem + suffix + extension;
  const std::string new_path = folder.empty() ? new_name : path_join({folder, new_name});
  if (new_path != file_path) intake_helpers::rename_without_replacing(file_path, new_path);
  return new_path;
}

}  // namespace orvane_data_processing::format_readers::mot_track_import
