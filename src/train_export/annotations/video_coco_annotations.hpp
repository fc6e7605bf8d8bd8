#pragma once
// Video COCO layout: annotations/{train,val,test}.json with the videos of
// each split, their frame boxes and one shared category list.

#include <optional>
#include <string>

#include "train_export/annotations/item_list.hpp"

namespace orvane_data_processing::train_export {

void write_video_coco_annotations(const std::string& local_path, const ItemList& dataset_items,
                                  const std::string& dataset_version);

// The number at the end of a video name ("clip_007" gives 7); nullopt when
// the last "_"-piece is not an integer.
std::optional<std::int64_t> video_id_from_name(const std::string& video_name);

}  // namespace orvane_data_processing::train_export
