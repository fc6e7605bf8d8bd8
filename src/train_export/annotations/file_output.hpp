#pragma once
// Folder and file output of the writers; failures surface as IoError with the
// path in the text.

#include <string>
#include <string_view>

namespace orvane_data_processing::train_export {

// Creates `path` with any missing parents; an existing folder is fine.
void make_dirs(const std::string& path);

// Creates or truncates `path` and writes `content` to it.
void write_text_file(const std::string& path, std::string_view content);

// Appends `content` to `path`, creating it when missing.
void append_text_file(const std::string& path, std::string_view content);

std::string read_text_file(const std::string& path);

}  // namespace orvane_data_processing::train_export
