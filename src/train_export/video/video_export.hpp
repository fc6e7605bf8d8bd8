#pragma once
// Media of the video export formats that are built from single frames.

#include <string>

#include "core/json.hpp"

namespace orvane_data_processing::train_export {

// "mscoco_video": assembles the item's frames into one video file under the
// export folder. Returns whether a video was written.
bool create_video_from_frames_mscoco(const Json& dataset_item, const std::string& base_dataset_path,
                                     const std::string& dataset_version);

// "davis": downloads the item's annotated frames into their split folders.
// `frame_split_map` is null to have it computed from the item.
void download_davis_yolo_frames(const Json& dataset_item, const std::string& base_dataset_path,
                                const std::string& dataset_version,
                                const Json& frame_split_map = nullptr);

}  // namespace orvane_data_processing::train_export
