/*
 * Walks a list of annotation paths and hands each existing file to a callback, logging the count,
 * each file's position and any file that is not there. It returns false only for an empty list.
 */
#include "format_readers/common/annotation_files.hpp"

#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/annotation_text.hpp"

namespace orvane_data_processing::format_readers {

bool read_each_annotation_file(
    const std::vector<std::string>& files, std::string_view what,
    const std::function<void(const std::string& path, const std::string& shown_path)>& read) {
  log_info("Processing %d %s files", files.size(), what);
  if (files.empty()) {
    log_error("No annotation files provided");
    return false;
  }
  for (std::size_t index = 0; index < files.size(); ++index) {
    const std::string& path = files[index];
    const std::string shown_path = escape_unprintable(path);
    log_debug("\nProcessing file %d/%d: %s", index + 1, files.size(), shown_path);
    // The existence test comes before the callback, so a missing file costs one log line and the
    // callback is never called for it.
    if (!path_exists(path)) {
      log_error("File not found: %s", shown_path);
      continue;
    }
    read(path, shown_path);
  }
  return true;
}

}  // namespace orvane_data_processing::format_readers
