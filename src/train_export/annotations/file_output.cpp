/*
 * Wraps std::filesystem and file streams so that every failure becomes an exception carrying the
 * path. It covers folder creation, truncating or appending writes, and whole-file reads. Both
 * writers share one helper that differs only in the open mode.
 */
#include "train_export/annotations/file_output.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/errors.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {
namespace {

void write_with_mode(const std::string& path, std::string_view content, std::ios::openmode mode) {
  std::ofstream out(path, std::ios::binary | mode);
  if (!out) throw IoError("cannot open " + path + " for writing");
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing before the last check means a failure while flushing buffered bytes on close is
  // reported too, not only a failed open or write.
  out.close();
  if (!out) throw IoError("cannot write to " + path);
}

}  // namespace

void make_dirs(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) throw IoError("cannot create folder " + path + ": " + error.message());
}

void write_text_file(const std::string& path, std::string_view content) {
  write_with_mode(path, content, std::ios::trunc);
}

void append_text_file(const std::string& path, std::string_view content) {
  write_with_mode(path, content, std::ios::app);
}

std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened for reading is a FileNotFoundError, not the IoError the writers
  // throw.
  if (!in) throw FileNotFoundError(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace orvane_data_processing::train_export
