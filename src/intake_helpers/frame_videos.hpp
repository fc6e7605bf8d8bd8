#pragma once
// What the builders of the layouts stored as frame images share: frames are
// grouped into videos, each video's frames put in frame order, and whole
// videos packed into partitions whose "files" hold one list of frame paths
// per video, ordered by video key.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "intake_helpers/partition_records.hpp"

namespace orvane_data_processing::intake_helpers {

struct FrameEntry {
  std::string path;  // as the caller gave it
  std::int64_t frame_number;
  std::int64_t size;  // bytes
};

// The key by which a video's frames are sorted (stably, ascending).
inline std::int64_t frame_order_key(const FrameEntry& entry) {
  return entry.frame_number;
}

// The byte total of one video's frames (0 for a video without frames).
std::int64_t video_size_sum(const std::vector<FrameEntry>& frames);

// A frame number as integer text: blanks around it, a sign, digits with
// single "_" between them. Nothing when the text is not such a number.
std::optional<std::int64_t> parse_frame_number(std::string_view text);

// Video key to the video's frame paths in frame order, in the order the
// videos were added.
using VideoFrameMap = std::vector<std::pair<std::string, std::vector<std::string>>>;

// What "sampleCount" counts in a frame-video partition.
enum class SampleUnit { videos, frames };

// The record of one partition: "files" lists each video's frame paths in
// ascending order of video key (byte-wise, i.e. by code point).
Json create_video_partition(VideoFrameMap samples, std::int64_t total_size, std::int64_t num,
                            SampleUnit unit);

// Videos keyed by text, kept in the order each was first added.
class FrameVideoGroups {
 public:
  // The frame list of `key`, created (at the end of the order) when new.
  std::vector<FrameEntry>& video(std::string_view key);
  std::size_t size() const { return videos_.size(); }
  std::vector<std::pair<std::string, std::vector<FrameEntry>>>& videos() { return videos_; }

 private:
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<std::pair<std::string, std::vector<FrameEntry>>> videos_;
};

// How a layout packs its videos and what it logs (printf-style, debug level).
struct VideoPackingStyle {
  SampleUnit unit = SampleUnit::videos;
  // With a message, a video above the limit is emitted at once as a partition
  // of its own ("%d" partition number, "%s" video key, "%d" frame count) while the
  // running partition stays open. Without one, it goes through the ordinary
  // rule: it closes a non-empty running partition and fills the next alone.
  const char* oversize_message = nullptr;
  const char* closed_message = "Created partition %d with %d videos";  // number, videos
  const char* final_message = nullptr;                                 // number, videos
  const char* total_message = "Created %d video partitions";           // partitions
};

// Sorts every video's frames by frame number and packs the videos in group
// order. The unique video count is the number of groups.
VideoPartitionResult pack_frame_videos(FrameVideoGroups groups, const VideoPackingStyle& style);

// Where a layout puts one frame file: the video it belongs to and its frame
// number. A key without a number registers the video but adds no frame.
struct FramePlace {
  std::string video_key;
  std::optional<std::int64_t> frame_number;
};
// Nothing skips the file without registering a video.
using FramePlaceFn = std::function<std::optional<FramePlace>(const std::string& path)>;

// The common run of the frame layouts: logs "Creating video partitions",
// takes each path that ends with one of `suffixes` (compared as written, so
// ".JPG" is not ".jpg") and exists, places it with `place_of`, then packs.
VideoPartitionResult build_frame_video_partitions(const std::vector<std::string>& video_files,
                                                  std::initializer_list<std::string_view> suffixes,
                                                  const FramePlaceFn& place_of,
                                                  const VideoPackingStyle& style);

}  // namespace orvane_data_processing::intake_helpers
