#include <algorithm>

#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "intake_helpers/file_status.hpp"
#include "intake_helpers/frame_videos.hpp"
#include "intake_helpers/partitions.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {
namespace {

bool all_ascii_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](unsigned char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

VideoPartitionResult get_youtube_bb_partitions(const std::vector<std::string>& video_files) {
  log_debug("Creating video partitions");
  FrameVideoGroups video_groups;
  for (const std::string& path : video_files) {
    if (!path.ends_with(".jpg") && !path.ends_with(".png")) continue;
    const std::optional<std::int64_t> file_size = existing_file_size(path);
    if (!file_size) continue;
    const std::string file_name = path_basename(path);
    if (file_name.find('_') == std::string::npos) continue;
    // <video id>_<frame number>: the id may hold "_" itself.
    const std::string stem = path_stem(file_name);
    const std::size_t last_underscore = stem.rfind('_');
    if (last_underscore == std::string::npos) continue;
    const std::string_view frame_part = std::string_view(stem).substr(last_underscore + 1);
    if (!all_ascii_digits(frame_part)) continue;
    const std::optional<std::int64_t> frame_number = parse_frame_number(frame_part);
    if (!frame_number) continue;  // beyond 64 bits: no real frame number
    video_groups.video(std::string_view(stem).substr(0, last_underscore))
        .push_back({path, *frame_number, *file_size});
  }
  VideoPackingStyle style;
  VideoPartitionResult result = pack_frame_videos(std::move(video_groups), style);
  if (spdlog::should_log(spdlog::level::debug)) {
    Json records = Json::array();
    for (const Json& record : result.partitions) records.push_back(record);
    log_debug("Final Partitions from get_youtube_bb_partitions: %s", to_text(records));
  }
  return result;
}

}  // namespace orvane_data_processing::intake_helpers
