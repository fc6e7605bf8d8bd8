#pragma once
// Which split each annotated frame of a video item belongs to: segments of
// one item can sit in different splits.

#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "core/json.hpp"

namespace orvane_data_processing::train_export {

// Unique frame key -> split ("unknown" for an entry without `itemSetType`).
using FrameSplitMap = std::unordered_map<std::string, std::string>;

// "_"-joined text forms of the four parts: dataset id, video item id,
// sequence number, frame key.
std::string unique_frame_key(const Json& dataset_id, const Json& video_item_id,
                             const Json& sequence_num, const std::string& frame_key);

// The split values a debug line reports, as a list text: ['train', 'val'].
std::string splits_text(const std::set<std::string>& splits);

// Maps every frame listed by the item's `annotationInfo` entries; the last
// entry listing a frame decides. With `only_version`, entries of other
// versions are passed over. Throws KeyError for an entry without one of its
// three ids and TypeError for a malformed list, or a split that is not text.
FrameSplitMap map_frames_to_split(const Json& response_dict,
                                  const std::optional<std::string>& only_version = std::nullopt);

}  // namespace orvane_data_processing::train_export
