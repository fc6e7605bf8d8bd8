#pragma once
// Media of the video export formats that are built from single frames.

#include <string>

#include "core/json.hpp"
#include "train_export/claimed_paths.hpp"

namespace orvane_data_processing::train_export {

// "mscoco_video": assembles the item's frames into one video file at
// <base>/videos/<split>/<video name>.mp4, downloading them into
// <base>/temp_frames/<split>/<video name>/ (removed afterwards). Returns
// whether the item's video is in place (written now, or found there), so the
// caller leaves out items without one. With `claimed_paths`, a video path
// that an earlier item of the export holds is not the item's video: the item
// is skipped (false). Throws for a malformed item or a name that is not a
// safe path component, before anything is written.
bool create_video_from_frames_mscoco(const Json& dataset_item, const std::string& base_dataset_path,
                                     const std::string& dataset_version,
                                     ClaimedPaths* claimed_paths = nullptr);

// "davis": downloads the item's annotated frames of `dataset_version` to
// <base>/images/<split>/<stem>_<category>.jpg, one copy per category. Every
// target is checked before the first download; a failed download is logged
// and skipped. `frame_split_map` is not read: the map is always built from
// the item.
void download_davis_yolo_frames(const Json& dataset_item, const std::string& base_dataset_path,
                                const std::string& dataset_version,
                                const Json& frame_split_map = nullptr);

}  // namespace orvane_data_processing::train_export
