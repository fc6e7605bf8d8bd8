/*
 * Walks a dataset folder, leaving out mask folders, and sorts each file by its lower-cased
 * extension into annotation or sample lists. scan_folder collects the paths, scan_extension gives
 * each one's extension, classify_extension picks its class, and LeftOutFiles gathers the rest so
 * that a single warning follows the loop.
 */
#include "intake_helpers/scan.hpp"

#include <algorithm>
#include <iostream>
#include <span>

#include "core/json.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "intake_helpers/constants.hpp"
#include "intake_helpers/folder_walk.hpp"
#include "intake_helpers/text_case.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {
namespace {

// How many of the left-out files the scan's warning names.
constexpr std::size_t kNamedLeftOutFiles = 5;

// A plain substring test on the whole path, so a folder like "SegmentationClassAug" also matches,
// as does any folder below a match.
bool is_mask_folder(std::string_view folder_path) {
  return folder_path.find("SegmentationClass") != std::string_view::npos ||
         folder_path.find("SegmentationObject") != std::string_view::npos;
}

bool contains(std::span<const std::string_view> extensions, std::string_view extension) {
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

enum class FileClass { annotation, sample, other };

// The order of the tests matters: the DAVIS rule comes first, so ".png" is an annotation even when
// SAMPLES_EXTENSIONS lists it, and annotations are checked before samples, so an extension in both
// lists is an annotation. An empty extension is never looked up.
FileClass classify_extension(std::string_view extension, bool davis) {
  if (extension.empty()) return FileClass::other;
  // DAVIS masks are PNG files: they travel with the annotations.
  if (davis && extension == ".png") return FileClass::annotation;
  if (contains(ANNOTATION_EXTENSIONS, extension)) return FileClass::annotation;
  if (contains(SAMPLES_EXTENSIONS, extension)) return FileClass::sample;
  return FileClass::other;
}

// Files that the extension filter leaves out: counted, and the first few
// kept for the warning, so a user sees what will not be uploaded.
class LeftOutFiles {
 public:
  // Only the first kNamedLeftOutFiles paths are stored while the count keeps rising: 8 left-out
  // files give a count of 8 and 5 names.
  void add(const std::string& path) {
    if (count_ < kNamedLeftOutFiles) named_.push_back(path);
    ++count_;
  }
  void warn() const {
    // Nothing is logged when no file was left out.
    if (count_ == 0) return;
    log_warning(
        "Left out %d files whose extension is neither an annotation nor a sample extension, "
        "first ones: %s",
        count_, to_text(named_));
  }

 private:
  std::size_t count_ = 0;
  Json named_ = Json::array();
};

}  // namespace

std::vector<std::string> scan_folder(const std::string& folder_path) {
  std::cout << "Scanning folder at " << folder_path << '\n';
  std::vector<std::string> files;
  // The first callback decides whether a folder is entered, so returning false for a mask folder
  // skips everything below it; the second records each file found.
  walk_folder_tree(
      folder_path, [](const std::string& folder) { return !is_mask_folder(folder); },
      [&files](const WalkedFile& file) { files.push_back(file.path()); });
  return files;
}

std::string scan_extension(std::string_view path) {
  return ascii_lower(path_splitext(path).second);
}

ScanResult scan_dataset(const std::string& base_path, [[maybe_unused]] bool rename_annotation_files,
                        std::string_view input_type) {
  log_debug("Scanning dataset at %s", base_path);
  // An exact, case-sensitive comparison: only "davis" turns on the mask rule.
  const bool davis = input_type == "davis";
  ScanResult result;
  LeftOutFiles left_out;
  // The paths belong to the temporary list returned by scan_folder, so they can be moved into the
  // result; a left-out path is only read, never moved.
  for (std::string& path : scan_folder(base_path)) {
    switch (classify_extension(scan_extension(path), davis)) {
      case FileClass::annotation:
        result.annotation_files.push_back(std::move(path));
        break;
      case FileClass::sample:
        result.image_files.push_back(std::move(path));
        break;
      case FileClass::other:
        left_out.add(path);
        break;
    }
  }
  left_out.warn();
  log_debug("Found %d annotation files and %d image files", result.annotation_files.size(),
            result.image_files.size());
  return result;
}

}  // namespace orvane_data_processing::intake_helpers
