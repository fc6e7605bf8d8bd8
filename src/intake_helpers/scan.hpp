#pragma once
// The scan of a local dataset folder: every file found is sorted into
// annotation files and sample files (images and videos) by its extension.

#include <string>
#include <string_view>
#include <vector>

namespace orvane_data_processing::intake_helpers {

// Every file path under `folder_path`, in walk order (see folder_walk.hpp).
// Folders whose path contains "SegmentationClass" or "SegmentationObject"
// are left out with everything below them: they hold masks, not samples.
// Writes "Scanning folder at <folder_path>" to standard output. A folder that
// cannot be listed gives an empty list.
std::vector<std::string> scan_folder(const std::string& folder_path);

struct ScanResult {
  std::vector<std::string> annotation_files;
  std::vector<std::string> image_files;  // images and videos
};

// Sorts the files of `scan_folder(base_path)` by the lower-cased extension of
// each path. With `input_type` "davis" a ".png" file is an annotation (a
// mask) instead of a sample. Files of any other extension are left out, and
// one warning per scan names how many and the first few of them.
// `rename_annotation_files` is accepted for the callers' sake and changes
// nothing here.
ScanResult scan_dataset(const std::string& base_path, bool rename_annotation_files = false,
                        std::string_view input_type = {});

// The extension that the scan classifies by: from the last dot of the last
// component (leading dots of the component do not count), lower-cased; ""
// when there is none.
std::string scan_extension(std::string_view path);

}  // namespace orvane_data_processing::intake_helpers
