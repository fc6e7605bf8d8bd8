#pragma once
// The walk of the readers that take a list of annotation files, with the
// log lines they share on it.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane_data_processing::format_readers {

// Logs "Processing <n> <what> files" (info). With no files, logs "No
// annotation files provided" (error) and returns false. Otherwise calls
// `read(path, shown_path)` for each file that exists, in order, after
// "\nProcessing file <i>/<n>: <path>" (debug); a file that is not there is
// logged "File not found: <path>" (error) and skipped. `shown_path` is the
// path as logs show it (unprintable characters escaped). What `read`
// throws ends the walk.
bool read_each_annotation_file(
    const std::vector<std::string>& files, std::string_view what,
    const std::function<void(const std::string& path, const std::string& shown_path)>& read);

}  // namespace orvane_data_processing::format_readers
