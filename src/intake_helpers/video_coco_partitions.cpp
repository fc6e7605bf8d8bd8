/*
 * Groups video frame images into partitions for MSCOCO-style video datasets, where a frame sits
 * under a train, val or test folder followed by a video folder. The `place_of` lambda maps each
 * path to a video key and a frame number, and build_frame_video_partitions groups and packs them,
 * logging in frame counts.
 */
#include <optional>

#include "core/logging.hpp"
#include "core/paths.hpp"
#include "intake_helpers/frame_videos.hpp"
#include "intake_helpers/partitions.hpp"
#include "intake_helpers/text_case.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {
namespace {

// "<split>/<video id>" from the split folder nearest the file that has a
// component after it; nothing when there is none or the video id is empty.
std::optional<std::string> video_key_of(std::string_view path) {
  // Splits on every '/' and keeps empty components: "a//b" gives a, "", b, and a trailing slash
  // gives a last empty component.
  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    components.push_back(path.substr(start, slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // Starts at the second-to-last component and walks toward the root, so the file name is never
  // taken as a split and components[i + 1] always exists. A one-component path skips the loop. For
  // example, "data/Train/v7/0001.jpg" gives "train/v7": the split matches in any case but is keyed
  // in lower case.
  for (std::size_t i = components.size() - 1; i-- > 0;) {
    const std::string split = ascii_lower(components[i]);
    if (split != "train" && split != "val" && split != "test") continue;
    const std::string_view video_id = components[i + 1];
    // An empty video id, as in "train//0001.jpg", ends the search instead of trying an earlier
    // split folder.
    if (video_id.empty()) return std::nullopt;
    return split + "/" + std::string(video_id);
  }
  return std::nullopt;
}

}  // namespace

VideoPartitionResult get_video_mscoco_partitions(const std::vector<std::string>& video_files) {
  // A frame without a number registers no video.
  const auto place_of = [](const std::string& path) -> std::optional<FramePlace> {
    std::optional<std::string> key = video_key_of(path);
    if (!key) return std::nullopt;
    const std::optional<std::int64_t> frame_number =
        parse_frame_number(path_stem(path_basename(path)));
    if (!frame_number) return std::nullopt;
    return FramePlace{std::move(*key), frame_number};
  };
  VideoPackingStyle style;
  style.unit = SampleUnit::frames;
  style.oversize_message = "Created partition %d for %s with %d frames";
  style.final_message = "Created final partition %d with %d videos";
  style.total_message = "Created %d video partitions in total";
  return build_frame_video_partitions(video_files, {".jpg", ".jpeg"}, place_of, style);
}

}  // namespace orvane_data_processing::intake_helpers
