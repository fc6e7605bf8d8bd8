#pragma once
// The partitions of a local dataset: the annotation files as partition 0 and
// the samples cut by the layout's builder (see intake_helpers/partitions.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "intake_helpers/partition_records.hpp"

namespace orvane_data_processing::platform::client {

struct PartitionStatus {
  Json annotation_partition;  // null when there is none (or it is skipped)
  std::vector<Json> images_partitions;
};

// Image datasets: scan, then the annotation partition (unless skipped or
// without annotation files) and the image partitions.
PartitionStatus get_partition_status(const std::string& dataset_path,
                                     bool skip_annotation_pipeline);

struct VideoPartitionStatus {
  Json annotation_partition;
  std::vector<Json> images_partitions;
  std::int64_t unique_videos = 0;
};

// Video datasets: "davis" folders are restructured first; with
// `rename_annotation_files` the annotation files of "mot" or "davis" get
// their video folder in their names (so they stay apart once uploaded); then
// the annotation partition and the video partitions of `get_partitions_fn`.
// Changes the tree it is given: run it on a copy of the user's folder.
VideoPartitionStatus get_video_partition_status(
    const std::string& dataset_path, bool skip_annotation_pipeline,
    const intake_helpers::VideoPartitionsFn& get_partitions_fn,
    bool rename_annotation_files = false, const std::string& input_type = "");

// The video partition builder of a lower-case input type and whether its
// annotation files are renamed: "youtube_bb", "mot" (renamed), "davis"
// (renamed), "video_imagenet", "kinetics", "mscoco_video" (frame folders,
// else whole videos: a dataset of videos becomes clip-level). Nothing for
// other types.
struct VideoLayout {
  intake_helpers::VideoPartitionsFn get_partitions_fn;
  bool rename_annotation_files = false;
};
std::optional<VideoLayout> video_layout(const std::string& lower_input_type);

// Input types without annotation files to read: "imagenet", "unlabeled",
// "video_imagenet", and every Labelbox type (compared as given).
bool skips_annotation_pipeline(const std::string& input_type);

}  // namespace orvane_data_processing::platform::client
