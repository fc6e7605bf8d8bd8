#pragma once
// The Kinetics importer (input type "kinetics"): videos with CSV files that
// give, per row, an activity label for a time segment of one video.
//
//   stage one   get_kinetics_annotations: the CSV files into the annotations
//               of every video (its `youtube_id`) by split
//   stage two   add_kinetics_dataset_items_details: each item's video is
//               probed, its split and activity class read from its address,
//               and the annotations of that video and split written in

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "format_readers/common/details_index.hpp"
#include "format_readers/common/video_probe.hpp"

namespace orvane_data_processing::kinetics_clip_import {

using format_readers::VideoMetadata;

// One labelled segment of a video.
struct KineticsAnnotation {
  std::string id;  // a new short unique id
  std::string label;
  double time_start = 0.0;
  double time_end = 0.0;

  // The eleven canonical keys of a class annotation, then "duration":
  // [time_start, time_end].
  Json to_json() const;
};

// The annotations of one video in one split, in row order.
struct KineticsSplitRecord {
  std::string sequence_name;  // the video's youtube_id
  std::vector<KineticsAnnotation> annotations;

  // {"sequence_name", "annotations": [...]}
  Json to_json() const;
};

// The splits of one video, in the order "train", "test", "val",
// "unassigned"; a split without rows holds nothing.
inline constexpr std::array<std::string_view, 4> kKineticsSplits = {"train", "test", "val",
                                                                    "unassigned"};
struct KineticsVideoRecord {
  std::array<std::optional<KineticsSplitRecord>, 4> splits;

  // The record of a split value; nullptr for a split without rows or a
  // value that is none of the four.
  const KineticsSplitRecord* find(std::string_view split_type) const;
  // {"train": record or null, "test": ..., "val": ..., "unassigned": ...}
  Json to_json() const;
};

// Videos by youtube_id, in the order their ids first occur.
using KineticsAnnotations = format_readers::DetailsIndex<KineticsVideoRecord>;

// Reads the CSV files in order (header line first; columns `label`,
// `youtube_id`, `time_start`, `time_end` and an optional `split`, found by
// name). A path where nothing exists is passed over with the warning
// "Annotation file not found: %s"; a row whose times are not finite
// numbers with "Invalid duration values for %s" (its youtube_id). Raises,
// ending the call, for a file that cannot be read or is not UTF-8, a header
// without a required column, a row too short to hold `split`, `time_start`
// or `time_end` (or `label`, `youtube_id`), and a split that, trimmed and
// lower-cased, is none of "train", "test", "val", "unassigned" (KeyError).
KineticsAnnotations get_kinetics_annotations(const std::vector<std::string>& annotation_paths);

// The same for one file's bytes already in memory (tests, fuzzing); `name`
// stands for the file in failures.
void read_kinetics_annotation_bytes(std::string_view bytes, const std::string& name,
                                    KineticsAnnotations& videos);

// (split, activity class) of a video's address: the split it names and the
// folder that holds the file (see class_folder_layout.hpp).
std::pair<std::string, std::string> get_kinetics_dataset_item_details(std::string_view image_path);

// The probe without the length; failures are logged "Error: <why>".
std::optional<VideoMetadata> get_video_metadata(const std::string& presigned_url);

using VideoProbe = std::function<std::optional<VideoMetadata>(const std::string& url)>;

// The stage. Items without video information, a video address or file
// name, or annotations for their video and split are left out with a
// warning each (and unchanged). A kept item gets splitType, category,
// annotations, video_height, video_width, frame_rate, first_frame_path,
// bucket_upload_first_frame_path and an entry {"sample_details": item,
// "is_complete": bool}; a video the probe cannot measure keeps the first
// three with null video keys and an incomplete entry, after one warning.
// TypeError when the batch is no list or an item no object.
Json add_kinetics_dataset_items_details(Json batch_dataset_items,
                                        const KineticsAnnotations& frames_details,
                                        const VideoProbe& probe = get_video_metadata);

}  // namespace orvane_data_processing::kinetics_clip_import
