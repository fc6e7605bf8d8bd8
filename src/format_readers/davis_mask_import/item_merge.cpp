// Stage two: the masks' objects merged into the video items.

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/details_merge.hpp"
#include "format_readers/common/importer_records.hpp"
#include "format_readers/common/video_frames.hpp"
#include "format_readers/common/video_identifier.hpp"
#include "format_readers/davis_mask_import/davis_mask_import.hpp"
#include "platform/backend_helpers.hpp"

namespace orvane_data_processing::format_readers::davis_mask_import {
namespace {

// True only when all three keys exist and none of them is null. It is checked after the video
// fields are merged, so those fields count toward the item's completeness flag.
bool holds_values(const Json& item) {
  for (const char* key : {"video_height", "video_width", "splitType"}) {
    const auto found = item.find(key);
    if (found == item.end() || found->is_null()) return false;
  }
  return true;
}

}  // namespace

// An input that is not a list, an empty list, or details with no videos give an empty result. Each
// frame's fileLocation gives both its split and its video name. When the video is known and has
// objects under the frame's canonical number, those objects replace the frame's "annotations",
// each tagged with the video's sequence name as its category. Only items with at least one frame
// filled this way are returned.
Json add_davis_dataset_items_details(Json batch_dataset_items, const DavisDetails& frames_details) {
  Json processed = Json::array();
  if (!batch_dataset_items.is_array() || batch_dataset_items.empty() ||
      frames_details.videos.empty()) {
    return processed;
  }
  log_debug("batch_dataset_items in add davis dataset items details: %d items",
            batch_dataset_items.size());
  for (Json& item : batch_dataset_items) {
    // Set only by a frame that actually received annotations; an item without any such frame is
    // left out of the result.
    bool has_valid_frame = false;
    // Set by every frame whose video is known, even one with no objects. The item therefore takes
    // the fields of the last known video met, together with that frame's split.
    const DavisVideo* last_video = nullptr;
    std::string last_split;
    const bool has_frames =
        for_each_item_frame(item, [&](const std::string& frame_key, Json& frame) {
          const auto location = frame.find("fileLocation");
          // A frame without fileLocation passes a null value to the split lookup instead of
          // failing.
          const Json none;
          const std::string split =
              platform::get_corresponding_split_type(location == frame.end() ? none : *location);
          const std::string* text = frame_text(frame, "fileLocation");
          const std::string shown = text ? escape_unprintable(redact_url(*text)) : "None";
          log_debug("file_location %s", shown);
          log_debug("split from add function is %s", split);
          const std::optional<std::string> video_name =
              text ? extract_video_identifier(location_path(*text)) : std::nullopt;
          if (!video_name || video_name->empty()) {
            log_warning("Could not extract video identifier from file location: %s", shown);
            return;
          }
          const DavisVideo* video = frames_details.videos.find(*video_name);
          if (video == nullptr) {
            log_warning("Frame for file location '%s' not found in frames_details", shown);
            return;
          }
          last_video = video;
          last_split = split;
          // A key with no canonical number, or a number with no objects, leaves the frame
          // unchanged and does not mark the item as valid.
          const std::optional<std::int64_t> number = canonical_frame_number(frame_key);
          const auto objects = number ? video->annotation.find(*number) : video->annotation.end();
          if (objects == video->annotation.end() || objects->second.empty()) return;
          Json list = Json::array();
          for (const MaskObject& object : objects->second) {
            list.push_back(object.to_json(video->sequence_name));
          }
          frame["annotations"] = std::move(list);
          has_valid_frame = true;
        });
    if (!has_frames) continue;
    // This merge runs before the validity check, so an item with a known video but no annotated
    // frame is changed yet still dropped.
    if (last_video != nullptr) merge_fields(item, last_video->fields_json(last_split));
    if (!has_valid_frame) continue;
    const bool complete = holds_values(item);
    processed.push_back(processed_item_entry(std::move(item), complete));
  }
  return processed;
}

}  // namespace orvane_data_processing::format_readers::davis_mask_import
