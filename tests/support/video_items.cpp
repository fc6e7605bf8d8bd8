/*
 * Builds the JSON shapes that video tests page to a format's merge: a frame that points at a file
 * location, and an item that wraps a frames map in a single file-info entry.
 */
#include "support/video_items.hpp"

#include <utility>

namespace orvane_data_processing::testing {

Json frame_at(const std::string& location) {
  return Json{{"fileLocation", location}};
}

Json frames_item(const std::string& id, Json frames) {
  Json entry = Json::object();
  entry["frames"] = std::move(frames);
  Json item = Json::object();
  item["_id"] = id;
  item["fileInfoResponse"] = Json::array({std::move(entry)});
  return item;
}

}  // namespace orvane_data_processing::testing
