/*
 * Packs whole video files into size-bounded partitions for the kinetics and video-imagenet
 * datasets, which use the same packing. Paths with a known suffix that existing_file_size gives a
 * size for are sorted largest first. A file above MAX_PARTITION_SIZE_BYTES gets a partition of its
 * own. The others are packed greedily, and the current partition is closed when the next file
 * would take it past the limit.
 */
#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "core/logging.hpp"
#include "intake_helpers/constants.hpp"
#include "intake_helpers/file_status.hpp"
#include "intake_helpers/partitions.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {
namespace {

constexpr std::array<std::string_view, 4> kVideoFileSuffixes{".mp4", ".avi", ".mov", ".mkv"};

struct VideoFile {
  std::string path;
  std::int64_t size;
};

// The suffix match is case-sensitive, so "clip.MP4" is skipped.
bool has_video_suffix(std::string_view path) {
  return std::any_of(kVideoFileSuffixes.begin(), kVideoFileSuffixes.end(),
                     [path](std::string_view suffix) { return path.ends_with(suffix); });
}

// Moves each path out but leaves the vector's size unchanged, so the count logged after the call
// is still right.
Json create_partition(std::vector<VideoFile>& videos, std::int64_t total_size, std::int64_t num) {
  Json files = Json::array();
  for (VideoFile& video : videos) files.push_back(std::move(video.path));
  return make_partition_record(num, static_cast<std::int64_t>(videos.size()), total_size,
                               SAMPLES_PARTITION_TYPE, std::move(files));
}

// Largest videos first, so the ones above the limit take partitions of their
// own before the packing starts.
VideoPartitionResult whole_file_video_partitions(const std::vector<std::string>& video_files) {
  log_debug("Creating video partitions");
  std::vector<VideoFile> video_list;
  for (const std::string& path : video_files) {
    if (!has_video_suffix(path)) continue;
    const std::optional<std::int64_t> size = existing_file_size(path);
    if (!size) continue;
    video_list.push_back({path, *size});
  }
  // stable_sort keeps files of equal size in the order they were given.
  std::stable_sort(video_list.begin(), video_list.end(),
                   [](const VideoFile& a, const VideoFile& b) { return a.size > b.size; });

  VideoPartitionResult result;
  result.unique_videos = static_cast<std::int64_t>(video_list.size());
  std::vector<VideoFile> current_partition;
  std::int64_t current_size = 0;
  std::int64_t partition_num = 1;
  for (VideoFile& video : video_list) {
    // Strictly greater: a file exactly at the limit is packed like the others. For example, with a
    // limit of 10, sizes 12, 6, 5, 4 give [12] alone, then [6] (6 + 5 = 11 closes it), then [5,
    // 4].
    if (video.size > MAX_PARTITION_SIZE_BYTES) {
      std::vector<VideoFile> alone{video};
      result.partitions.push_back(create_partition(alone, video.size, partition_num));
      log_debug("Created partition %d for large video %s", partition_num, video.path);
      ++partition_num;
      continue;
    }
    // Never flushes an empty partition: a file at most the limit always fits into a size of 0.
    if (current_size + video.size > MAX_PARTITION_SIZE_BYTES) {
      result.partitions.push_back(create_partition(current_partition, current_size, partition_num));
      log_debug("Created partition %d with %d videos", partition_num, current_partition.size());
      ++partition_num;
      current_partition.clear();
      current_size = 0;
    }
    current_size += video.size;
    current_partition.push_back(std::move(video));
  }
  // With no usable files there are no partitions and `unique_videos` is 0.
  if (!current_partition.empty()) {
    result.partitions.push_back(create_partition(current_partition, current_size, partition_num));
  }
  log_debug("Created %d video partitions", result.partitions.size());
  return result;
}

}  // namespace

VideoPartitionResult get_kinetics_partitions(const std::vector<std::string>& video_files) {
  return whole_file_video_partitions(video_files);
}

VideoPartitionResult get_video_imagenet_partitions(const std::vector<std::string>& video_files) {
  return whole_file_video_partitions(video_files);
}

}  // namespace orvane_data_processing::intake_helpers
