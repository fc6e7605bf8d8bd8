/*
 * Groups YouTube-BB frame images, named <video id>_<frame number>, into video partitions with the
 * default packing style, and dumps the result at debug level.
 */
#include <algorithm>

#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "intake_helpers/frame_videos.hpp"
#include "intake_helpers/partitions.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {
namespace {

// Rejects empty text, so a stem that ends in "_" registers no video.
bool all_ascii_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](unsigned char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

VideoPartitionResult get_youtube_bb_partitions(const std::vector<std::string>& video_files) {
  // <video id>_<frame number>: the id may hold "_" itself. Files without a
  // frame number register no video.
  const auto place_of = [](const std::string& path) -> std::optional<FramePlace> {
    const std::string stem = path_stem(path_basename(path));
    // Splits at the last underscore: "abc_d_0042" gives video "abc_d" and frame part "0042".
    const std::size_t last_underscore = stem.rfind('_');
    if (last_underscore == std::string::npos) return std::nullopt;
    const std::string_view frame_part = std::string_view(stem).substr(last_underscore + 1);
    // Only plain ASCII digits reach parse_frame_number, so signs or spaces never count as a frame
    // number.
    if (!all_ascii_digits(frame_part)) return std::nullopt;
    const std::optional<std::int64_t> frame_number = parse_frame_number(frame_part);
    if (!frame_number) return std::nullopt;  // beyond 64 bits: no real frame number
    return FramePlace{stem.substr(0, last_underscore), frame_number};
  };
  const VideoPackingStyle style;
  VideoPartitionResult result =
      build_frame_video_partitions(video_files, {".jpg", ".png"}, place_of, style);
  // The partition list is copied and rendered only when a debug line would actually be written.
  if (spdlog::should_log(spdlog::level::debug)) {
    Json records = Json::array();
    for (const Json& record : result.partitions) records.push_back(record);
    log_debug("Final Partitions from get_youtube_bb_partitions: %s", to_text(records));
  }
  return result;
}

}  // namespace orvane_data_processing::intake_helpers
