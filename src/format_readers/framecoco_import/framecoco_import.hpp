#pragma once
// The frame-based COCO video importer (library framecoco_import): datasets
// whose videos were cut into frame images, one folder per video named after
// it, with one COCO-style JSON file per split.
//
// Stage one, get_video_mscoco_annotations: per split, one record per
// annotated video (name, rate, length, size) with its annotations by frame
// key; the frame paths no annotation names; the class-wise counts. A bad
// file fails the whole call.
//
// Stage two, add_video_mscoco_dataset_items_details: each frame of an item
// finds its video by the split of its location and the folder that holds
// it, takes the annotations of its frame key, and the item takes the
// video's fields.
//
// get_video_metadata probes one video at a signed address (the shared probe).

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "format_readers/common/details_index.hpp"
#include "format_readers/common/importer_records.hpp"

namespace orvane_data_processing::framecoco_import {

// The per-video record of the frame-based reader.
struct FrameVideoDetails {
  std::string sequence_name;
  std::string split_type;
  Json total_frames;  // the values as the file gives them
  Json frame_rate;
  double duration_seconds = 0.0;
  Json video_height;
  Json video_width;
  // Frame key (the frame number's text form) -> its records, a Json list.
  format_readers::DetailsIndex<Json> annotation;

  // sequence_name, splitType, total_frames, frame_rate, duration_seconds,
  // video_height, video_width.
  Json video_fields() const;
  // The eight keys, annotation last.
  Json to_json() const;
};

using SplitVideos = format_readers::DetailsIndex<FrameVideoDetails>;

struct VideoAnnotations {
  // By split, in the order of format_readers::kSplitTypes; videos in the
  // order they were first recorded.
  std::array<SplitVideos, 4> complete_videos;
  std::vector<std::string> missing_annotations;
  format_readers::ClasswiseSplitCounts classwise_stats;

  // The videos of a split value; nullptr for any other text.
  const SplitVideos* split(std::string_view split_type) const;
  std::size_t video_count() const;
  // {"train": {name: record}, "val": ..., "test": ..., "unassigned": ...}.
  Json complete_videos_json() const;
};

// Reads the annotation files in order. Paths at which nothing exists are
// logged and passed over; files named like metadata (and no split) are
// passed over silently. Anything else that is wrong fails the call.
VideoAnnotations get_video_mscoco_annotations(const std::vector<std::string>& annotation_paths);

// Merges the details into the items (changed in place) and returns
// {"sample_details", "is_complete"} per item that has a usable
// fileInfoResponse; complete: video_height, video_width and splitType
// present and not null. A frame of a video the details lack sets only the
// item's splitType (when absent) and gives the frame no annotations, so the
// item stays incomplete.
Json add_video_mscoco_dataset_items_details(Json batch_dataset_items,
                                            const VideoAnnotations& frames_details);

// {"width", "height", "fps" (whole), "first_frame_path"} of the video at a
// signed address, its first frame kept in the current folder; nullopt after
// "Error: <why>" on standard output.
std::optional<Json> get_video_metadata(const std::string& presigned_url);

}  // namespace orvane_data_processing::framecoco_import
