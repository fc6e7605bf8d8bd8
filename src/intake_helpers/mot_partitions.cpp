#include "core/logging.hpp"
#include "core/paths.hpp"
#include "intake_helpers/file_status.hpp"
#include "intake_helpers/frame_videos.hpp"
#include "intake_helpers/partitions.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {

VideoPartitionResult get_mot_partitions(const std::vector<std::string>& video_files) {
  log_debug("Creating video partitions");
  FrameVideoGroups video_groups;
  for (const std::string& path : video_files) {
    if (!path.ends_with(".jpg") && !path.ends_with(".png")) continue;
    const std::optional<std::int64_t> file_size = existing_file_size(path);
    if (!file_size) continue;
    const std::string file_name = path_basename(path);
    const std::string image_folder = path_dirname(path);
    // Frames lie in the sequence's image folder (img1 in the usual layout);
    // ground truth and detections beside it are not frames.
    if (!path_basename(image_folder).starts_with("img")) continue;
    const std::string video_id = path_basename(path_dirname(image_folder));
    std::vector<FrameEntry>& frames = video_groups.video(video_id);
    const std::optional<std::int64_t> frame_number = parse_frame_number(path_stem(file_name));
    if (!frame_number) continue;
    frames.push_back({path, *frame_number, *file_size});
  }
  VideoPackingStyle style;
  style.oversize_message = "Created partition %d for video %s with %d frames";
  return pack_frame_videos(std::move(video_groups), style);
}

}  // namespace orvane_data_processing::intake_helpers
