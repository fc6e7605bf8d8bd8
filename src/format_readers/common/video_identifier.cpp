/*
 * Takes a video's name as the last folder segment of a frame's path, dropping the file name and
 * any trailing slashes.
 */
#include "format_readers/common/video_identifier.hpp"

namespace orvane_data_processing::format_readers {

std::optional<std::string> extract_video_identifier(std::string_view path) {
  if (path.empty()) return std::nullopt;
  const std::size_t last_slash = path.rfind('/');
  if (last_slash == std::string_view::npos) return std::string();
  std::string_view folder = path.substr(0, last_slash);
  // Trailing slashes go, unless the folder is nothing but slashes (the root).
  const std::size_t last_kept = folder.find_last_not_of('/');
  // For "//c.jpg" the folder "/" is all slashes and is kept, so the name after its last slash is
  // "".
  if (last_kept != std::string_view::npos) folder = folder.substr(0, last_kept + 1);
  const std::size_t name_start = folder.rfind('/');
  return std::string(name_start == std::string_view::npos ? folder : folder.substr(name_start + 1));
}

}  // namespace orvane_data_processing::format_readers
