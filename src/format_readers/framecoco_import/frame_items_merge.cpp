// Stage two of the frame-based importer: the details merged into a batch of
// video items, frame by frame.

#include <utility>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/video_identifier.hpp"
#include "format_readers/framecoco_import/framecoco_import.hpp"
#include "platform/backend_helpers.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::framecoco_import {
namespace {

// An item counts as complete only when all of these keys are present and not null.
constexpr const char* kCompletenessKeys[] = {"video_height", "video_width", "splitType"};

bool holds_value(const Json& item, const char* key) {
  const Json* value = find_key(item, key);
  return value != nullptr && !value->is_null();
}

// Throws TypeError naming the actual type. Since it is called on each item, entry and frame, one
// malformed element fails the whole batch.
void require_object(const Json& value, const char* what) {
  if (!value.is_object()) {
    throw TypeError(std::string(what) + " must be a dict, not " + json_type_name(value));
  }
}

// A missing key, a null or an empty text all count as no location. Any other non-text value gets
// past this check and then throws TypeError at the type check below.
bool is_empty_location(const Json* location) {
  return location == nullptr || location->is_null() ||
         (location->is_string() && location->get_ref<const std::string&>().empty());
}

// One item's frames. The item's own keys are written after the walk: a new
// key moves the item's values, which the walk holds references into. The
// result is that of writing frame by frame: the last known video's fields
// overwrite, the split of an unknown video's frame only fills an absent key.
void merge_item(Json& item, const VideoAnnotations& details) {
  // The known video is tracked separately from the first unknown video's split, because item keys
  // are written only after the walk ends.
  const FrameVideoDetails* last_known = nullptr;
  std::optional<std::string> unknown_split;
  // The caller has already checked that this key holds a non-empty list, so operator[] does not
  // add it here.
  for (Json& entry : item["fileInfoResponse"]) {
    require_object(entry, "a fileInfoResponse entry");
    const Json* found = find_key(entry, "frames");
    // A frames value that is present but not an object is logged and its entry skipped; an entry
    // with no frames is skipped silently.
    if (found != nullptr && !found->is_object()) {
      log_warning("Invalid frames data structure in fileInfoResponse");
      continue;
    }
    if (found == nullptr) continue;
    for (auto& [frame_key, frame] : entry["frames"].items()) {
      require_object(frame, "a frame entry");
      const Json* location = find_key(frame, "fileLocation");
      if (is_empty_location(location)) {
        log_warning("Missing fileLocation for frame %s", escape_unprintable(frame_key));
        continue;
      }
      if (!location->is_string()) {
        throw TypeError("fileLocation must be a text, not " + json_type_name(*location));
      }
      const std::string& path = location->get_ref<const std::string&>();
      const std::string split = platform::get_corresponding_split_type(path);
      const std::optional<std::string> video = format_readers::extract_video_identifier(path);
      if (!video || video->empty()) {
        log_warning("Could not extract video identifier from file location: %s",
                    escape_unprintable(redact_url(path)));
        continue;
      }
      // Videos are looked up by the split named in the path first, so the same video name under
      // another split does not match.
      const SplitVideos* videos = details.split(split);
      if (videos == nullptr || videos->empty()) {
        log_warning("Split '%s' not found in frames_details", split);
        continue;
      }
      const FrameVideoDetails* record = videos->find(*video);
      if (record == nullptr) {
        log_warning("Video identifier '%s' not found in split '%s'", escape_unprintable(*video),
                    split);
        // No made-up sizes: the item stays incomplete until its video is known.
        if (!unknown_split && last_known == nullptr) unknown_split = split;
        // Replaces any annotations the frame already had with an empty list.
        frame["annotations"] = Json::array();
        continue;
      }
      last_known = record;
      const Json* annotations = record->annotation.find(frame_key);
      // A frame key the video has no records for gets an empty list; otherwise the frame gets a
      // copy of the video's records.
      frame["annotations"] = annotations != nullptr ? *annotations : Json::array();
    }
  }
  // For example, a frame of an unknown video in split "val" followed by a frame of a known "train"
  // video gives the item the train video's fields, overwriting its existing keys. With no known
  // video at all, only an absent splitType is filled, here with "val".
  if (last_known != nullptr) {
    Json fields = last_known->video_fields();
    for (auto& [key, value] : fields.items()) item[key] = std::move(value);
  } else if (unknown_split && !item.contains("splitType")) {
    item["splitType"] = *unknown_split;
  }
}

}  // namespace

// A null batch gives an empty list, while any other non-list throws TypeError. Items whose
// fileInfoResponse is missing, not a list or empty are logged and dropped; every other item is
// merged and returned with its completeness flag.
Json add_video_mscoco_dataset_items_details(Json batch_dataset_items,
                                            const VideoAnnotations& frames_details) {
  Json result = Json::array();
  if (batch_dataset_items.is_null()) return result;
  if (!batch_dataset_items.is_array()) {
    throw TypeError("batch_dataset_items must be a list, not " +
                    json_type_name(batch_dataset_items));
  }
  if (batch_dataset_items.empty()) return result;
  const std::size_t count = batch_dataset_items.size();
  log_debug("Processing %d dataset items with MSCOCO video annotations", count);
  for (Json& item : batch_dataset_items) {
    require_object(item, "a dataset item");
    const Json* file_info = find_key(item, "fileInfoResponse");
    if (file_info == nullptr || !file_info->is_array() || file_info->empty()) {
      log_warning("Missing or invalid fileInfoResponse for dataset item");
      continue;
    }
    merge_item(item, frames_details);
    bool complete = true;
    for (const char* key : kCompletenessKeys) complete = complete && holds_value(item, key);
    result.push_back(format_readers::processed_item_entry(std::move(item), complete));
  }
  log_debug("Successfully processed %d/%d dataset items with MSCOCO annotations", result.size(),
            count);
  return result;
}

}  // namespace orvane_data_processing::framecoco_import
