#include "core/paths.hpp"
#include "intake_helpers/frame_videos.hpp"
#include "intake_helpers/partitions.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {

VideoPartitionResult get_mot_partitions(const std::vector<std::string>& video_files) {
  const auto place_of = [](const std::string& path) -> std::optional<FramePlace> {
    const std::string image_folder = path_dirname(path);
    // Frames lie in the sequence's image folder (img1 in the usual layout);
    // ground truth and detections beside it are not frames.
    if (!path_basename(image_folder).starts_with("img")) return std::nullopt;
    return FramePlace{path_basename(path_dirname(image_folder)),
                      parse_frame_number(path_stem(path_basename(path)))};
  };
  VideoPackingStyle style;
  style.oversize_message = "Created partition %d for video %s with %d frames";
  return build_frame_video_partitions(video_files, {".jpg", ".png"}, place_of, style);
}

}  // namespace orvane_data_processing::intake_helpers
