// Split lists and the renaming of masks by their video.

#include <array>
#include <optional>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/annotation_text.hpp"
#include "format_readers/davis_mask_import/davis_mask_import.hpp"
#include "intake_helpers/upload/file_renaming.hpp"

namespace orvane_data_processing::format_readers::davis_mask_import {

DetailsIndex<std::string> read_dataset_splits(const std::vector<std::string>& dataset_paths) {
  // Each split's list: the last path of its name, read in the order the
  // splits were first met.
  struct SplitList {
    std::string split;
    std::string path;
  };
  std::vector<SplitList> lists;
  for (const std::string& path : dataset_paths) {
    const std::string name = path_basename(path);
    if (name != "train.txt" && name != "val.txt" && name != "test.txt") continue;
    const std::string split = name.substr(0, name.size() - 4);
    bool known = false;
    for (SplitList& list : lists) {
      if (list.split == split) {
        list.path = path;
        known = true;
      }
    }
    if (!known) lists.push_back({split, path});
  }
  DetailsIndex<std::string> dataset_splits;
  for (const SplitList& list : lists) {
    std::optional<AnnotationText> text;
    try {
      text = AnnotationText::read(list.path);
    } catch (const FileNotFoundError&) {
      log_error("Dataset split file not found: %s", escape_unprintable(list.path));
      continue;
    }
    for (const std::string_view line : split_lines(text->text())) {
      dataset_splits.store(std::string(strip_whitespace(line)), list.split);
    }
  }
  return dataset_splits;
}

std::string rename_davis_file(const std::string& file_path) {
  log_debug("Renaming file: %s", file_path);
  // The shared renaming leaves a mask renamed before (on the user's side)
  // as it is, and never replaces a file.
  return intake_helpers::rename_davis_file(file_path);
}

}  // namespace orvane_data_processing::format_readers::davis_mask_import
