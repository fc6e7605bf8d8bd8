/*
 * Groups frame image files into videos, then packs whole videos into sample partitions of at most
 * MAX_PARTITION_SIZE_BYTES. build_frame_video_partitions keeps existing files with a wanted suffix
 * and asks place_of for each file's video key and frame number. It collects them in
 * FrameVideoGroups, which keeps keys in the order they first appear. pack_frame_videos then sorts
 * each video's frames, sums their sizes and fills partitions in that order, and
 * create_video_partition turns each set of videos into a record.
 */
#include "intake_helpers/frame_videos.hpp"

#include <algorithm>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/numbers.hpp"
#include "intake_helpers/constants.hpp"
#include "intake_helpers/file_status.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {

std::int64_t video_size_sum(const std::vector<FrameEntry>& frames) {
  std::int64_t total = 0;
  for (const FrameEntry& frame : frames) total += frame.size;
  return total;
}

// Only ValueError is caught, so a stem that is not a number, such as "cover", gives nullopt.
std::optional<std::int64_t> parse_frame_number(std::string_view text) {
  try {
    return parse_int(text);
  } catch (const ValueError&) {
    return std::nullopt;
  }
}

// Videos are sorted by key, so the file lists come out in key order; total_size is used as given.
// For two videos of 3 and 5 frames, the count is 2 in videos units and 8 in frames units.
Json create_video_partition(VideoFrameMap samples, std::int64_t total_size, std::int64_t num,
                            SampleUnit unit) {
  std::sort(samples.begin(), samples.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::int64_t sample_count = 0;
  Json files = Json::array();
  for (auto& [key, frame_paths] : samples) {
    sample_count += unit == SampleUnit::videos ? 1 : static_cast<std::int64_t>(frame_paths.size());
    files.push_back(std::move(frame_paths));
  }
  return make_partition_record(num, sample_count, total_size, SAMPLES_PARTITION_TYPE,
                               std::move(files));
}

// The first request for a key appends an empty group and records its index. Later requests return
// that same group, which is how groups keep first-seen order.
std::vector<FrameEntry>& FrameVideoGroups::video(std::string_view key) {
  const auto [it, inserted] = index_.try_emplace(std::string(key), videos_.size());
  if (inserted) videos_.emplace_back(it->first, std::vector<FrameEntry>{});
  return videos_[it->second].second;
}

namespace {

// The paths are moved out, leaving the frames' paths empty; each video's frames are used this way
// once, after sorting.
std::vector<std::string> frame_paths(std::vector<FrameEntry>& frames) {
  std::vector<std::string> paths;
  paths.reserve(frames.size());
  for (FrameEntry& frame : frames) paths.push_back(std::move(frame.path));
  return paths;
}

}  // namespace

VideoPartitionResult pack_frame_videos(FrameVideoGroups groups, const VideoPackingStyle& style) {
  VideoPartitionResult result;
  result.unique_videos = static_cast<std::int64_t>(groups.size());
  VideoFrameMap current_partition;
  std::int64_t current_size = 0;
  std::int64_t partition_num = 1;
  for (auto& [key, frames] : groups.videos()) {
    std::stable_sort(frames.begin(), frames.end(), [](const FrameEntry& a, const FrameEntry& b) {
      return frame_order_key(a) < frame_order_key(b);
    });
    const std::int64_t total_video_size = video_size_sum(frames);
    // With an oversize message set, a video above the cap gets its own partition at once while the
    // open partition keeps filling. For videos of 1, 3 and 0.5 GiB, partition 1 is the 3 GiB video
    // and partition 2 holds the other two. Without a message, such a video takes the normal path
    // and ends up alone in a partition over the cap.
    if (style.oversize_message != nullptr && total_video_size > MAX_PARTITION_SIZE_BYTES) {
      const std::size_t frame_count = frames.size();
      VideoFrameMap alone;
      alone.emplace_back(key, frame_paths(frames));
      result.partitions.push_back(
          create_video_partition(std::move(alone), total_video_size, partition_num, style.unit));
      log_debug(style.oversize_message, partition_num, key, frame_count);
      ++partition_num;
      continue;
    }
    // The test is strictly greater, so a partition may reach exactly 2 GiB. The emptiness check
    // keeps an empty partition from being emitted ahead of a first video that alone exceeds the
    // cap.
    if (current_size + total_video_size > MAX_PARTITION_SIZE_BYTES && !current_partition.empty()) {
      const std::size_t video_count = current_partition.size();
      result.partitions.push_back(create_video_partition(std::move(current_partition), current_size,
                                                         partition_num, style.unit));
      log_debug(style.closed_message, partition_num, video_count);
      ++partition_num;
      current_partition.clear();
      current_size = 0;
    }
    current_partition.emplace_back(key, frame_paths(frames));
    current_size += total_video_size;
  }
  if (!current_partition.empty()) {
    const std::size_t video_count = current_partition.size();
    result.partitions.push_back(create_video_partition(std::move(current_partition), current_size,
                                                       partition_num, style.unit));
    if (style.final_message != nullptr) log_debug(style.final_message, partition_num, video_count);
  }
  log_debug(style.total_message, result.partitions.size());
  return result;
}

VideoPartitionResult build_frame_video_partitions(const std::vector<std::string>& video_files,
                                                  std::initializer_list<std::string_view> suffixes,
                                                  const FramePlaceFn& place_of,
                                                  const VideoPackingStyle& style) {
  log_debug("Creating video partitions");
  FrameVideoGroups video_groups;
  for (const std::string& path : video_files) {
    const bool suffix_matches =
        std::any_of(suffixes.begin(), suffixes.end(),
                    [&path](std::string_view s) { return path.ends_with(s); });
    if (!suffix_matches) continue;
    const std::optional<std::int64_t> file_size = existing_file_size(path);
    if (!file_size) continue;
    const std::optional<FramePlace> place = place_of(path);
    if (!place) continue;
    std::vector<FrameEntry>& frames = video_groups.video(place->video_key);
    // A path with no frame number still creates its video key, so that video counts in
    // unique_videos and can end up as an empty path list.
    if (place->frame_number) frames.push_back({path, *place->frame_number, *file_size});
  }
  return pack_frame_videos(std::move(video_groups), style);
}

}  // namespace orvane_data_processing::intake_helpers
