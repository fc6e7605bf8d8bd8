#pragma once
// Video dataset items in the form the backend pages them to a video
// format's merge (one file-info entry holding a map of frames).
//
//   frames_item("a", {{"1", frame_at("x/train/seq/img1/000001.jpg")}})

#include <string>

#include "core/json.hpp"

namespace orvane_data_processing::testing {

// {"fileLocation": location}
Json frame_at(const std::string& location);

// {"_id": id, "fileInfoResponse": [{"frames": frames}]}
Json frames_item(const std::string& id, Json frames);

}  // namespace orvane_data_processing::testing
