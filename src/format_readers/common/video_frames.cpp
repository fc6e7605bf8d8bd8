/*
 * Resolves frame locations to paths, and recognises frame keys that are plain decimal frame
 * numbers.
 */
#include "format_readers/common/video_frames.hpp"

#include <charconv>
#include <string>

#include "core/http_client.hpp"

namespace orvane_data_processing::format_readers {

std::string location_path(std::string_view location) {
  if (location.starts_with("http://") || location.starts_with("https://")) {
    try {
      return url_path(location);
    } catch (const ValueError&) {
      // Not a URL after all: the text is the path.
    }
  }
  return std::string(location);
}

std::optional<std::int64_t> canonical_frame_number(std::string_view key) {
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), number);
  // from_chars refuses a '+', leading spaces and values beyond 64 bits; the end check refuses
  // trailing text such as "1.0".
  if (error != std::errc() || end != key.data() + key.size()) return std::nullopt;
  // Printing the number back and comparing rejects the forms still left, such as leading zeros and
  // "-0".
  if (std::to_string(number) != key) return std::nullopt;  // "012", "-0"
  return number;
}

}  // namespace orvane_data_processing::format_readers
