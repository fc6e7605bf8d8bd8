/*
 * Builds, from a backend response's annotationInfo entries, a map from a frame key unique across
 * datasets, items and sequences to the split its entry names. Entries are read in order, so a
 * frame listed by two entries ends with the later entry's split, and the set of splits seen is
 * logged at debug level.
 */
#include "train_export/video/frame_split_map.hpp"

#include <set>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {
namespace {

const Json& required_key(const Json& entry, const char* key) {
  const Json* value = odp::find_key(entry, key);
  if (value == nullptr) throw odp::KeyError(key);
  return *value;
}

}  // namespace

// std::set iterates sorted and without duplicates, so the same splits always give the same logged
// list.
std::string splits_text(const std::set<std::string>& splits) {
  Json list = Json::array();
  for (const auto& split : splits) list.push_back(split);
  return odp::to_text(list);
}

std::string unique_frame_key(const Json& dataset_id, const Json& video_item_id,
                             const Json& sequence_num, const std::string& frame_key) {
  // Only the three ids pass through to_text; the frame key, already text, is appended as given.
  return odp::to_text(dataset_id) + "_" + odp::to_text(video_item_id) + "_" +
         odp::to_text(sequence_num) + "_" + frame_key;
}

FrameSplitMap map_frames_to_split(const Json& response_dict,
                                  const std::optional<std::string>& only_version) {
  FrameSplitMap map;
  const Json* annotation_info = odp::find_key(response_dict, "annotationInfo");
  if (annotation_info != nullptr) {
    odp::require_type(annotation_info->is_array(), "annotationInfo", "a list");
    for (const Json& entry : *annotation_info) {
      odp::require_type(entry.is_object(), "annotationInfo entry", "an object");
      // The three ids are required before the version filter, so an entry of another version that
      // lacks one still raises KeyError.
      const Json& dataset_id = required_key(entry, "_idDataset");
      const Json& video_item_id = required_key(entry, "_idVideoDatasetItem");
      const Json& sequence_num = required_key(entry, "sequenceNum");
      if (only_version) {
        const Json* version = odp::find_key(entry, "version");
        if (version == nullptr || !version->is_string() || *version != *only_version) continue;
      }
      std::string split = "unknown";
      if (const Json* set_type = odp::find_key(entry, "itemSetType")) {
        odp::require_type(set_type->is_string(), "itemSetType", "text");
        split = set_type->get<std::string>();
      }
      const Json* frames = odp::find_key(entry, "frames");
      // An entry without frames contributes nothing, although its ids were already required.
      if (frames == nullptr) continue;
      odp::require_type(frames->is_object() || frames->is_array(), "frames", "a mapping or a list");
      auto add = [&](const std::string& frame_key) {
        map[unique_frame_key(dataset_id, video_item_id, sequence_num, frame_key)] = split;
      };
      // For a mapping only its keys count and the annotation values are ignored; for a list each
      // element's text form is the frame key.
      if (frames->is_object()) {
        for (const auto& [frame_key, annotations] : frames->items()) add(frame_key);
      } else {
        for (const Json& frame_key : *frames) add(odp::to_text(frame_key));
      }
    }
  }
  std::set<std::string> splits;
  for (const auto& [key, split] : map) splits.insert(split);
  odp::log_debug("Unique splits from map: %s", splits_text(splits));
  return map;
}

}  // namespace orvane_data_processing::train_export
