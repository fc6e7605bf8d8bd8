/*
 * Chooses a video item's label: a top-level `filename` of any non-null type wins, while the
 * fallback through `fileInfoResponse` looks only at the first entry and accepts only a text.
 */
#include "video_ingest/video_item_names.hpp"

namespace orvane_data_processing::video_ingest {

Json video_item_display_name(const Json& item) {
  if (const Json* name = find_key(item, "filename"); name != nullptr && !name->is_null()) {
    return *name;
  }
  if (const Json* entries = find_key(item, "fileInfoResponse");
      entries != nullptr && entries->is_array() && !entries->empty()) {
    if (const Json* video = find_key(entries->front(), "video")) {
      if (const Json* name = find_key(*video, "filename"); name != nullptr && name->is_string()) {
        return *name;
      }
    }
  }
  // An `_id` that is present is returned even when it is null.
  if (const Json* id = find_key(item, "_id"); id != nullptr) return *id;
  return nullptr;
}

}  // namespace orvane_data_processing::video_ingest
