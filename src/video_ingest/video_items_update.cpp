// The last stage of the ingest pipeline: a batch of video items written back
// with one PUT per attempt.

#include <cmath>
#include <exception>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/coco_id_key.hpp"
#include "format_readers/common/value_conversions.hpp"
#include "format_readers/yolo_import/box_conversion.hpp"
#include "platform/action_status.hpp"
#include "platform/backend_helpers.hpp"
#include "platform/partition_items.hpp"
#include "video_ingest/video_ingest.hpp"
#include "video_ingest/video_item_names.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::video_ingest {
namespace {

// A missing key raises KeyError naming the key; a present null is returned, and the converters
// decide whether it is rejected.
const Json& required(const Json& item, const char* key) {
  const Json* value = find_key(item, key);
  if (value == nullptr) throw KeyError(key);
  return *value;
}

// Conversion errors propagate; in the batch update they mark the item errored.
std::int64_t as_integer(const Json& item, const char* key) {
  return format_readers::value_as_int(required(item, key));
}

double as_finite_float(const Json& value, const char* key) {
  // NaN and infinity are rejected after conversion, so `fps` set to "inf" fails here.
  const double number = format_readers::value_as_float(value);
  if (!std::isfinite(number)) throw ValueError(std::string(key) + " is not a finite number");
  return number;
}

// The text a frame key goes out as: a text as it is, anything else as its
// JSON text (3 gives "3", 1.5 "1.5", null "null", true "true").
std::string frame_key_text(const Json& frame_id) {
  // A text is kept as it is, so the text "3" and the number 3 give the same text;
  // group_annotations_by_frame warns when that happens.
  if (frame_id.is_string()) return frame_id.get<std::string>();
  return dump_json(frame_id);
}

// The batch's elements that are items, with their place.
template <typename Visit>
void for_each_item(Json& batch, const Visit& visit) {
  // batch_element_item is applied to each element, and a result that is not an object is skipped.
  for (Json& element : batch) {
    Json& item = platform::batch_element_item(element);
    if (item.is_object()) visit(item);
  }
}

// datasetItemId, version and splitType of an item's update entry.
Json entry_head(const Json& item, const std::string& version) {
  if (!item.is_object()) throw TypeError("a dataset item must be a dict");
  const Json& id = required(item, "_id");
  // `_id` must be present and non-null. An absent or null splitType becomes "unassigned"; any
  // other value becomes its text.
  if (id.is_null()) throw ValueError("the dataset item has no _id");
  Json entry = Json::object();
  entry["datasetItemId"] = to_text(id);
  entry["version"] = version;
  const Json* split = find_key(item, "splitType");
  entry["splitType"] = split == nullptr || split->is_null() ? "unassigned" : to_text(*split);
  return entry;
}

}  // namespace

Json group_annotations_by_frame(const Json& annotations) {
  if (!annotations.is_array()) {
    throw TypeError("annotations must be a list, not " + json_type_name(annotations));
  }
  Json grouped = Json::object();
  // Maps each distinct frame_id, compared as CocoIdKey, to the text of its first spelling; later
  // spellings of the same key reuse that text.
  std::unordered_map<format_readers::CocoIdKey, std::string, format_readers::CocoIdKeyHash> keys;
  for (const Json& record : annotations) {
    if (!record.is_object()) {
      throw TypeError("annotation records must be dicts, not " + json_type_name(record));
    }
    const Json* frame_id = find_key(record, "frame_id");
    const Json id = frame_id != nullptr ? *frame_id : Json();
    // Text is computed only on a key's first sighting. If a different key already produced the
    // same text (3 and then "3"), a warning is logged and both keys share one list.
    auto [known, added] = keys.try_emplace(format_readers::CocoIdKey::from_json(id));
    if (added) {
      known->second = frame_key_text(id);
      if (grouped.contains(known->second)) {
        log_warning(
            "Frame keys %s and another share the key '%s'; their annotations are grouped "
            "together",
            to_repr(id), known->second);
      }
    }
    // operator[] creates the key as null on first use, and it is then turned into an empty list.
    Json& list = grouped[known->second];
    if (list.is_null()) list = Json::array();
    list.push_back(record);
  }
  return grouped;
}

Json video_item_update_entry(const Json& item, const std::string& version) {
  Json entry = entry_head(item, version);
  const Json* annotations = find_key(item, "annotations");
  // Present annotations must be a list. Absent annotations go out as null with an empty
  // frame_annotations object.
  if (annotations != nullptr && !annotations->is_array()) {
    throw TypeError("annotations must be a list, not " + json_type_name(*annotations));
  }
  entry["annotations"] = annotations != nullptr ? *annotations : Json();
  // A missing height, width or total_frames throws here, which makes the item errored in the batch
  // update.
  entry["height"] = as_integer(item, "video_height");
  entry["width"] = as_integer(item, "video_width");
  entry["fps"] = as_finite_float(required(item, "fps"), "fps");
  entry["total_frames"] = as_integer(item, "total_frames");
  const Json* duration = find_key(item, "duration_seconds");
  // A missing duration becomes 0.0, but a present one must convert to a finite number.
  entry["duration_seconds"] =
      duration != nullptr ? as_finite_float(*duration, "duration_seconds") : 0.0;
  entry["frame_annotations"] =
      group_annotations_by_frame(annotations != nullptr ? *annotations : Json::array());
  return entry;
}

// Frame-based items carry the video's fields under their own names and
// their annotations on the frame entries: the same ten keys, the frames'
// records flattened in walk order and grouped by frame key. An item the
// reader could not complete is still written (with what it has), so it is
// counted incomplete rather than errored.
Json frame_video_item_update_entry(const Json& item, const std::string& version) {
  Json entry = entry_head(item, version);
  Json annotations = Json::array();
  Json frame_annotations = Json::object();
  // Walks every fileInfoResponse entry and every frame in it. Frames that are not objects and
  // annotations that are not lists are skipped. Each record goes both to the flat list and under
  // its frame key, so the same frame key in two entries merges into one list.
  if (const Json* entries = find_key(item, "fileInfoResponse"); entries && entries->is_array()) {
    for (const Json& file_info : *entries) {
      const Json* frames = find_key(file_info, "frames");
      if (frames == nullptr || !frames->is_object()) continue;
      for (const auto& [frame_key, frame] : frames->items()) {
        const Json* records = find_key(frame, "annotations");
        if (records == nullptr || !records->is_array()) continue;
        Json& grouped = frame_annotations[frame_key];
        if (grouped.is_null()) grouped = Json::array();
        for (const Json& record : *records) {
          annotations.push_back(record);
          grouped.push_back(record);
        }
      }
    }
  }
  entry["annotations"] = std::move(annotations);
  // An absent or null field is left out of the entry; a present field that fails to convert
  // throws.
  const auto optional_field = [&](const char* from, const char* to, bool integer) {
    const Json* value = find_key(item, from);
    if (value == nullptr || value->is_null()) return;
    if (integer) {
      entry[to] = format_readers::value_as_int(*value);
    } else {
      entry[to] = as_finite_float(*value, from);
    }
  };
  optional_field("video_height", "height", true);
  optional_field("video_width", "width", true);
  optional_field("frame_rate", "fps", false);
  optional_field("total_frames", "total_frames", true);
  optional_field("duration_seconds", "duration_seconds", false);
  // sequence_name is copied only when it is a text.
  if (const Json* name = find_key(item, "sequence_name"); name != nullptr && name->is_string()) {
    entry["sequence_name"] = *name;
  }
  entry["frame_annotations"] = std::move(frame_annotations);
  return entry;
}

Json batch_update_video_dataset_items(Json batch_video_details, platform::RpcClient& rpc,
                                      const std::string& dataset_id, const std::string& version,
                                      const VideoUpdateOptions& options) {
  if (!batch_video_details.is_array()) {
    throw TypeError("batch_video_details must be a list, not " +
                    json_type_name(batch_video_details));
  }
  // Items that cannot be sent are errored now; the rest go together.
  Json entries = Json::array();
  // These pointers point into batch_video_details, which is not resized after this point, so they
  // stay valid until the statuses are written at the end.
  std::vector<Json*> sent;
  std::size_t items = 0;
  for_each_item(batch_video_details, [&](Json& item) {
    ++items;
    try {
      entries.push_back(options.entry_fn(item, version));
      sent.push_back(&item);
    } catch (const std::exception& error) {
      log_error("Dataset item %s cannot be updated: %s",
                escape_unprintable(to_text(video_item_display_name(item))),
                redact_urls_in_text(error.what()));
      item["status"] = "errored";
    }
  });
  // When every item failed to convert, no PUT is sent. A batch with no items at all still sends
  // one with an empty `items` list.
  if (entries.empty() && items > 0) return batch_video_details;

  Json payload = Json::object();
  payload["datasetId"] = dataset_id;
  payload["items"] = std::move(entries);
  std::optional<std::string> conversion_error;
  // A YOLO conversion error is stored and rethrown inside every attempt, so all attempts fail and
  // the sent items end errored instead of the error escaping the stage.
  if (options.is_yolo) {
    try {
      yolo_import::convert_payload_to_coco_format(payload);
    } catch (const std::exception& error) {
      conversion_error = error.what();
    }
  }

  bool accepted = false;
  // The loop stops at the first accepted attempt; with attempts set to 0 or less nothing is sent
  // and every sent item ends errored.
  for (int attempt = 0; attempt < options.attempts && !accepted; ++attempt) {
    if (attempt > 0 && options.retry_pause.count() > 0) {
      // The pause grows with each retry: with the default 500 ms, 500 ms before the second attempt
      // and 1000 ms before the third.
      std::this_thread::sleep_for(options.retry_pause * attempt);
    }
    log_debug("Attempting to update batch of %s video items (attempt %s/%s)", sent.size(),
              attempt + 1, options.attempts);
    try {
      if (conversion_error) throw ValueError(*conversion_error);
      const Json response = rpc.put(kUpdateVideoItemsPath, payload);
      log_debug("Update video dataset items payload: %s", platform::masked_text(payload));
      if (!response.is_object()) throw TypeError("the backend's answer is no object");
      const Json* success = find_key(response, "success");
      // Only a truthy `success` counts as accepted; otherwise the response's `data` is logged and
      // the next attempt runs.
      if (success != nullptr && platform::is_truthy(*success)) {
        log_debug("Successfully updated batch of %s video items", sent.size());
        accepted = true;
      } else {
        const Json* data = find_key(response, "data");
        log_error("Failed to update batch: %s",
                  redact_urls_in_text(to_text(data != nullptr ? *data : Json())));
      }
    } catch (const std::exception& error) {
      log_error("Error updating batch: %s", redact_urls_in_text(error.what()));
    }
  }
  // Items already errored during conversion are not in `sent` and keep that status.
  for (Json* item : sent) (*item)["status"] = accepted ? "processed" : "errored";
  return batch_video_details;
}

}  // namespace orvane_data_processing::video_ingest
