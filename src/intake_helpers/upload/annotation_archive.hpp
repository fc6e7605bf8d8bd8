#pragma once
// Recognising dataset archives and packing annotation files into one ZIP.

#include <string>
#include <vector>

namespace orvane_data_processing::intake_helpers {

// True when the last extension of the lower-cased path is one of
// COMPRESSED_EXTENSIONS (".tar.gz" is recognised through ".gz").
bool is_file_compressed(const std::string& file_path);

// Writes "annotations.zip" (deflate) in `base_dataset_path` with one member per
// file, in order, named by the file's path below the folder with "/"
// separators, and returns the archive's path. An earlier archive of that name
// is replaced only once the new one is complete. Throws ValueError, before
// anything is written, for a file outside the folder; FileNotFoundError or
// IoError when a file cannot be read or the archive cannot be written.
std::string compress_annotation_files(const std::vector<std::string>& file_paths,
                                      const std::string& base_dataset_path);

}  // namespace orvane_data_processing::intake_helpers
