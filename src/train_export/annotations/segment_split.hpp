#pragma once
// Category-balanced split of annotated video frames: each category's frames
// are cut into short runs of consecutive frames, the runs shuffled and dealt
// to train, val and test by share, so every split sees every category.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"

namespace orvane_data_processing::train_export {

// (video id, frame id), the frame id exactly as written in the item.
struct FrameKey {
  std::string video_id;
  std::string frame_id;
  bool operator==(const FrameKey&) const = default;
};

// Frame key to split, in the order keys were first assigned; a key assigned
// again keeps its place and takes the later split.
using SegmentSplitMap = std::vector<std::pair<FrameKey, std::string>>;

// Reads `_id` and `annotationResponse.frames` of each item. Reseeds the
// process-wide random source with `seed` and holds it for the whole call, so
// equal input and seed give equal maps. The test share is whatever train and
// val leave. Writes "SSC ..." trace lines to standard output.
SegmentSplitMap segment_and_split_by_category(
    const Json& dataset_items, std::int64_t n_frames_per_segment = 2,
    const std::array<double, 3>& split_ratios = {0.8, 0.1, 0.1}, std::int64_t seed = 42);

}  // namespace orvane_data_processing::train_export
