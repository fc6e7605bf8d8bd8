#pragma once
// Turns the downloaded frames of one video item into one verified video
// file, written beside the frames and moved into place.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "train_export/video/frame_arrivals.hpp"

namespace orvane_data_processing::train_export {

// Frame number -> local image path, in the order the downloads finished.
using FrameFiles = std::vector<std::pair<std::int64_t, std::string>>;

// Writes the frames in ascending frame order to `video_path` through a
// temporary file in `temp_dir`; the rate is the item's `fps`. `frame_numbers`
// lists every frame the video must hold (empty: the frames of `frame_files`):
// a listed frame without a usable file repeats the previous frame, so later
// frames keep their index. Returns true when a video was moved into place or
// one already existed there; false (after logging why) otherwise.
bool create_video_file(const FrameFiles& frame_files, const std::string& video_path,
                       const std::string& temp_dir, const Json& dataset_item,
                       const std::vector<std::int64_t>& frame_numbers = {});

// The same while the frames are still arriving: each frame is encoded as
// soon as it and every frame before it are final. The video's frames are
// the expected frames of `arrivals`.
bool create_video_file(FrameArrivals& arrivals, const std::string& video_path,
                       const std::string& temp_dir, const Json& dataset_item);

}  // namespace orvane_data_processing::train_export
