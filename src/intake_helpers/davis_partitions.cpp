#include "core/logging.hpp"
#include "core/paths.hpp"
#include "intake_helpers/file_status.hpp"
#include "intake_helpers/frame_videos.hpp"
#include "intake_helpers/partitions.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {

VideoPartitionResult get_davis_partitions(const std::vector<std::string>& video_files) {
  log_debug("Creating video partitions");
  FrameVideoGroups video_groups;
  for (const std::string& path : video_files) {
    if (!path.ends_with(".jpg") && !path.ends_with(".jpeg")) continue;
    const std::optional<std::int64_t> file_size = existing_file_size(path);
    if (!file_size) continue;
    const std::string file_name = path_basename(path);
    const std::string video_folder = path_dirname(path);
    const std::string partition_folder = path_basename(path_dirname(video_folder));
    const std::string video_name = path_basename(video_folder);
    // A video folder counts even when none of its frames has a number.
    std::vector<FrameEntry>& frames = video_groups.video(partition_folder + "_" + video_name);
    const std::optional<std::int64_t> frame_number = parse_frame_number(path_stem(file_name));
    if (!frame_number) continue;
    frames.push_back({path, *frame_number, *file_size});
  }
  VideoPackingStyle style;
  style.oversize_message = "Created partition %d for video %s with %d frames";
  return pack_frame_videos(std::move(video_groups), style);
}

}  // namespace orvane_data_processing::intake_helpers
