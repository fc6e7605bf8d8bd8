#pragma once
// The importer of video datasets sorted into split folders and, below them,
// one folder per class (input type "video_imagenet"). Its only stage takes
// each video's split and class from the video's storage address and probes
// the video for its size, rate, length and first frame.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "format_readers/common/class_folder_layout.hpp"
#include "format_readers/common/video_probe.hpp"

namespace orvane_data_processing::clip_class_import {

using format_readers::ClassFolderDetails;
using format_readers::VideoMetadata;

// The probe with the video's length; a failure prints "Error: <why>" on
// standard output and gives nullopt.
std::optional<VideoMetadata> get_video_metadata(const std::string& presigned_url);

// The class-folder details of a video's address (see class_folder_layout.hpp).
inline ClassFolderDetails get_imagenet_dataset_item_details(std::string_view image_path) {
  return format_readers::class_folder_item_details(image_path);
}

using VideoProbe = std::function<std::optional<VideoMetadata>(const std::string& url)>;

// The stage. For each item, in order: an item without a `fileInfoResponse`
// list holding an entry fails the whole call (ValueError naming its `_id`);
// one whose first entry has no video, or a video without a `fileLocation`,
// is passed over silently. Otherwise the item gets splitType, category,
// annotations, video_height, video_width, frame_rate, segment_duration,
// first_frame_path and bucket_upload_first_frame_path, and an entry
// {"sample_details": item, "is_complete": bool}. A video the probe cannot
// measure keeps its split, class and annotation with null video keys and an
// incomplete entry, after one warning.
Json add_video_imagenet_dataset_items_details(Json batch_dataset_items,
                                              const VideoProbe& probe = get_video_metadata);

}  // namespace orvane_data_processing::clip_class_import
