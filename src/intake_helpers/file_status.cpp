/*
 * Reads file sizes with stat, which follows symbolic links: existing_file_size turns any failure
 * into nothing, and file_size_or_throw raises FileNotFoundError for ENOENT and IoError for
 * anything else.
 */
#include "intake_helpers/file_status.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/errors.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {

std::optional<std::int64_t> existing_file_size(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
}

std::int64_t file_size_or_throw(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // errno is saved at once, before strerror or the message formatting can overwrite it.
    const int error = errno;
    if (error == ENOENT) throw FileNotFoundError(path);
    throw IoError(fmt::format("[Errno {}] {}: '{}'", error, std::strerror(error), path));
  }
  return static_cast<std::int64_t>(st.st_size);
}

}  // namespace orvane_data_processing::intake_helpers
