// Split lists and the renaming of masks by their video.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/annotation_text.hpp"
#include "format_readers/davis_mask_import/davis_mask_import.hpp"
#include "intake_helpers/upload/file_renaming.hpp"

namespace orvane_data_processing::format_readers::davis_mask_import {

DetailsIndex<std::string> read_dataset_splits(const std::vector<std::string>& dataset_paths) {
  // The names that count as a split list, each with the path last met for
  // it. The table starts with the three list file names, which never hold
  // a path themselves: meeting a list sets the entry of its split ("train"),
  // added on first use, so from then on a file named just "train" is that
  // split's list too. Splits are read in the order of that first use.
  struct SplitFile {
    std::string name;
    std::optional<std::string> path;
  };
  std::vector<SplitFile> split_files = {{"train.txt", {}}, {"val.txt", {}}, {"test.txt", {}}};
  const auto entry = [&](std::string_view name) -> SplitFile* {
    for (SplitFile& file : split_files) {
      if (file.name == name) return &file;
    }
    return nullptr;
  };
  for (const std::string& path : dataset_paths) {
    const std::string name = path_basename(path);
    if (entry(name) == nullptr) continue;
    const std::string split = name.ends_with(".txt") ? name.substr(0, name.size() - 4) : name;
    if (SplitFile* const file = entry(split)) {
      file->path = path;
    } else {
      split_files.push_back({split, path});
    }
  }
  DetailsIndex<std::string> dataset_splits;
  for (const auto& [split, path] : split_files) {
    if (!path) continue;
    std::optional<AnnotationText> text;
    try {
      text = AnnotationText::read(*path);
    } catch (const FileNotFoundError&) {
      log_error("Dataset split file not found: %s", escape_unprintable(*path));
      continue;
    }
    for (const std::string_view line : split_lines(text->text())) {
      dataset_splits.store(std::string(strip_whitespace(line)), split);
    }
  }
  return dataset_splits;
}

std::string rename_davis_file(const std::string& file_path) {
  log_debug("Renaming file: %s", file_path);
  // The shared renaming leaves a mask renamed before (on the user's side)
  // as it is, and never replaces a file.
  return intake_helpers::rename_davis_file(file_path, "New path constructed: %s");
}

}  // namespace orvane_data_processing::format_readers::davis_mask_import
