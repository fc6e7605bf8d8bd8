// Stage two of the clip-level importer: the frame lookup, built once per
// details map, and the merge of one batch of video items.

#include <functional>
#include <utility>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "format_readers/coco_clip_import/coco_clip_import.hpp"
#include "platform/backend_helpers.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::coco_clip_import {
namespace {

// After the merge, an item is complete only when each of these five keys is present and not null.
constexpr const char* kCompletenessKeys[] = {"video_height", "video_width", "fps", "total_frames",
                                             "duration_seconds"};

// object[key], failing the way the files' own tools fail. J is Json or const Json.
template <typename J>
J& member(J& object, const char* key) {
  // Throws TypeError for a non-object and KeyError for a missing key, rather than returning null.
  if (!object.is_object()) {
    throw TypeError("'" + json_type_name(object) + "' object is not subscriptable");
  }
  const auto found = object.find(key);
  if (found == object.end()) throw KeyError(key);
  return *found;
}

// Calls `visit(frame key, frame entry, frame file name, match or nullopt)`
// for every frame of the item, in walk order: entries in list order, frames
// in map order.
template <typename J, typename Visit>
void walk_frames(J& item, const ClipFrameLookup& lookup, std::string_view split,
                 const Visit& visit) {
  // fileInfoResponse must be a list and each entry must hold a frames object. Any other shape
  // throws and fails the whole batch.
  J& entries = member(item, "fileInfoResponse");
  if (!entries.is_array()) {
    throw TypeError("'" + json_type_name(entries) + "' object is not iterable");
  }
  for (J& entry : entries) {
    J& frames = member(entry, "frames");
    if (!frames.is_object()) {
      throw TypeError("'" + json_type_name(frames) + "' object has no attribute 'items'");
    }
    for (auto& [frame_key, frame] : frames.items()) {
      // A frame that is not an object, or that has no filename, is looked up with a null file
      // name.
      const Json* name = frame.is_object() ? find_key(frame, "filename") : nullptr;
      const Json file_name = name != nullptr ? *name : Json();
      visit(frame_key, frame, file_name, lookup.find(file_name, frame_key, split));
    }
  }
}

bool holds_value(const Json& item, const char* key) {
  const Json* value = find_key(item, key);
  return value != nullptr && !value->is_null();
}

}  // namespace

std::size_t ClipFrameLookup::KeyHash::operator()(const Key& key) const noexcept {
  // Combines the two hashes as file-name hash * 31 + frame-key hash.
  return key.file_name.hash() * 31 + std::hash<std::string>{}(key.frame_key);
}

// Indexes every annotated frame of every video by (file name, frame key). Videos sharing a key
// each become one candidate under it, in the iteration order of details.
ClipFrameLookup::ClipFrameLookup(const ClipVideosDetails& details) {
  // Matches point into fields_: it never grows after this reserve.
  fields_.reserve(details.size());
  for (const auto& [key, video] : details) {
    // video_fields() is built once per video and shared by all of that video's matches.
    const Json& fields = fields_.emplace_back(video.video_fields());
    const format_readers::CocoIdKey file_name =
        format_readers::CocoIdKey::from_json(video.file_name);
    for (const auto& [frame_key, records] : video.annotation) {
      frames_[Key{file_name, frame_key}].push_back(
          Candidate{Match{&video, &records, &fields}, video.split_type});
    }
  }
}

std::optional<ClipFrameLookup::Match> ClipFrameLookup::find(const Json& file_name,
                                                            const std::string& frame_key,
                                                            std::string_view split) const {
  // The item's file name is converted the same way the constructor converted each video's, so
  // equal names give equal keys.
  const auto found = frames_.find(Key{format_readers::CocoIdKey::from_json(file_name), frame_key});
  if (found == frames_.end()) return std::nullopt;
  const std::vector<Candidate>& candidates = found->second;
  // The last candidate wins, unless some candidate's split equals the item's split; among those,
  // the last wins too. For candidates train, val, train: split val picks val, while split test or
  // an empty split picks the final train.
  const Candidate* chosen = &candidates.back();
  for (const Candidate& candidate : candidates) {
    if (!split.empty() && candidate.split == split) chosen = &candidate;
  }
  // A frame whose chosen candidate has no records counts as unmatched.
  if (chosen->match.records->empty()) return std::nullopt;
  return chosen->match;
}

// Uses the first entry whose video has a string fileLocation, or else a string cloudPath. Gives
// empty text when no entry has either.
std::string item_video_split(const Json& item) {
  const Json* entries = find_key(item, "fileInfoResponse");
  if (entries == nullptr || !entries->is_array()) return {};
  for (const Json& entry : *entries) {
    const Json* video = find_key(entry, "video");
    if (video == nullptr || !video->is_object()) continue;
    const Json* location = find_key(*video, "fileLocation");
    if (location == nullptr || !location->is_string()) location = find_key(*video, "cloudPath");
    if (location != nullptr && location->is_string()) {
      return platform::get_corresponding_split_type(*location);
    }
  }
  return {};
}

Json add_mscoco_dataset_items_details(Json batch_dataset_items, const ClipFrameLookup& lookup) {
  if (!batch_dataset_items.is_array()) {
    throw TypeError("object of type '" + json_type_name(batch_dataset_items) + "' has no len()");
  }
  log_info("Adding MSCOCO dataset items details for %d items", batch_dataset_items.size());
  Json result = Json::array();
  for (Json& item : batch_dataset_items) {
    // The split is found once per item, before the walk, and chooses among candidates for all of
    // that item's frames.
    const std::string split = item_video_split(item);
    const Json* video_fields = nullptr;
    walk_frames(item, lookup, split,
                [&](const std::string& frame_key, Json& frame, const Json& file_name,
                    const std::optional<ClipFrameLookup::Match>& match) {
                  if (!match) {
                    // An unmatched frame only gets a warning and stays unchanged.
                    log_warning("'%s' with frame %s not found in frames_details",
                                escape_unprintable(to_text(file_name)),
                                escape_unprintable(frame_key));
                    return;
                  }
                  if (!frame.is_object()) {
                    throw TypeError("'" + json_type_name(frame) +
                                    "' object does not support item assignment");
                  }
                  // Only the matched frame's first record is merged, and its keys overwrite keys
                  // the frame already holds.
                  Json first = match->video->annotation_json(frame_key, match->records->front());
                  for (auto& [key, value] : first.items()) frame[key] = std::move(value);
                  // The last matched frame decides which video's fields the item receives.
                  video_fields = match->video_fields;
                  log_debug("File info updated");
                });
    if (video_fields != nullptr) {
      // Video fields are copied only when at least one frame matched. Otherwise completeness rests
      // on keys the item already held.
      for (const auto& [key, value] : video_fields->items()) item[key] = value;
    }
    bool complete = true;
    for (const char* key : kCompletenessKeys) complete = complete && holds_value(item, key);
    result.push_back(format_readers::processed_item_entry(std::move(item), complete));
  }
  return result;
}

// Collects every record of every matched frame, in walk order, whereas the merge uses only each
// frame's first record. Unmatched frames add nothing and log no warning.
Json matched_frame_annotations(const Json& item, const ClipFrameLookup& lookup) {
  Json annotations = Json::array();
  walk_frames(item, lookup, item_video_split(item),
              [&](const std::string& frame_key, const Json&, const Json&,
                  const std::optional<ClipFrameLookup::Match>& match) {
                if (!match) return;
                for (const ClipAnnotation& record : *match->records) {
                  annotations.push_back(match->video->annotation_json(frame_key, record));
                }
              });
  return annotations;
}

}  // namespace orvane_data_processing::coco_clip_import
