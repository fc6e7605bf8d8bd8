#pragma once
// The name of a video from the location of one of its frame images: the
// folder that holds the frame. Frame-based video layouts keep every frame of
// a video in a folder named after it.

#include <optional>
#include <string>
#include <string_view>

namespace orvane_data_processing::format_readers {

// Only "/" separates segments; a URL is taken as a plain path (its query is
// not removed). An empty path gives nothing; a path without a folder, or
// with only the root, gives an empty text.
//   "frames/video_7/000012.jpg" -> "video_7"    "a//c.jpg" -> "a"
//   "a/b/" -> "b"    "c.jpg" -> ""    "/c.jpg" -> ""
std::optional<std::string> extract_video_identifier(std::string_view path);

}  // namespace orvane_data_processing::format_readers
