#include "core/paths.hpp"
#include "intake_helpers/frame_videos.hpp"
#include "intake_helpers/partitions.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {

VideoPartitionResult get_davis_partitions(const std::vector<std::string>& video_files) {
  // Keyed "<partition folder>_<video folder>"; a video folder counts even
  // when none of its frames has a number.
  const auto place_of = [](const std::string& path) -> std::optional<FramePlace> {
    const std::string video_folder = path_dirname(path);
    const std::string partition_folder = path_basename(path_dirname(video_folder));
    return FramePlace{partition_folder + "_" + path_basename(video_folder),
                      parse_frame_number(path_stem(path_basename(path)))};
  };
  VideoPackingStyle style;
  style.oversize_message = "Created partition %d for video %s with %d frames";
  return build_frame_video_partitions(video_files, {".jpg", ".jpeg"}, place_of, style);
}

}  // namespace orvane_data_processing::intake_helpers
