#pragma once
// How a video item is named in log lines and failure texts.

#include "core/json.hpp"

namespace orvane_data_processing::video_ingest {

// The item's `filename`, else the file name of its video, else its `_id`;
// null when it has none of them.
Json video_item_display_name(const Json& item);

}  // namespace orvane_data_processing::video_ingest
