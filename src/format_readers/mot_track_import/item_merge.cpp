// Stage two: the video records merged into a batch of video items.

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/details_merge.hpp"
#include "format_readers/common/importer_records.hpp"
#include "format_readers/common/video_frames.hpp"
#include "format_readers/mot_track_import/mot_track_import.hpp"

namespace orvane_data_processing::format_readers::mot_track_import {
namespace {

// Must name the same folders as mot_placement, because the "split/name" keys built in stage one
// come from that set.
bool is_split_folder(std::string_view name) {
  return name == "train" || name == "test" || name == "val";
}

// A missing or null size counts as incomplete; a zero counts as a value.
bool sizes_hold_values(const Json& item) {
  for (const char* key : {"video_height", "video_width"}) {
    const auto found = item.find(key);
    if (found == item.end() || found->is_null()) return false;
  }
  return true;
}

}  // namespace

const std::vector<MotAnnotation>* MotVideoRecord::frame_annotations(std::int64_t frame) const {
  // Frames the ground truth holds outside 1..seqLength are not served: with total_frames 600,
  // frame 601 or 0 gives nullptr.
  if (frame < 1 || frame > total_frames) return nullptr;
  return ground_truth.find(frame);
}

Json MotVideoRecord::fields_json() const {
  return video_details_fields(sequence_name, split_type, total_frames, frame_rate, duration_seconds,
                              video_height, video_width);
}

Json MotVideoRecord::to_json() const {
  Json record = fields_json();
  Json& annotation = record["annotation"] = Json::object();
  // Every frame in range gets a key, with an empty list when it has no boxes; a total of 0 or less
  // leaves "annotation" empty.
  for (std::int64_t frame = 1; frame <= total_frames; ++frame) {
    Json& list = annotation[std::to_string(frame)] = Json::array();
    if (const auto* annotations = ground_truth.find(frame)) {
      for (const MotAnnotation& one : *annotations)
        list.push_back(one.to_json(ground_truth.img_dir()));
    }
  }
  return record;
}

Json MotDetails::videos_json() const {
  Json all = Json::object();
  for (const auto& [name, record] : videos) all[name] = record.to_json();
  return all;
}

std::optional<std::string> extract_video_identifier(std::string_view path) {
  if (path.empty()) return std::nullopt;
  // For "data/train/seq1/img1/000001.jpg" the two dirnames reach "data/train/seq1", giving "seq1".
  const std::string video_folder = path_dirname(path_dirname(location_path(path)));
  return path_basename(video_folder);
}

Json add_mot_dataset_items_details(Json batch_dataset_items, const MotDetails& frames_details) {
  Json processed = Json::array();
  // A non-list, an empty batch or details without videos all give an empty result.
  if (!batch_dataset_items.is_array() || batch_dataset_items.empty() ||
      frames_details.videos.empty()) {
    return processed;
  }
  log_debug("Batch dataset items in add mot dataset items details: %d items",
            batch_dataset_items.size());
  for (Json& item : batch_dataset_items) {
    bool has_valid_frame = false;
    // Tracked across all frames of the item; the last frame that found a video decides the fields
    // merged below.
    const MotVideoRecord* last_matched = nullptr;
    const bool has_frames =
        for_each_item_frame(item, [&](const std::string& frame_key, Json& frame) {
          const std::string* location = frame_text(frame, "fileLocation");
          const std::optional<std::string> video =
              location ? extract_video_identifier(*location) : std::nullopt;
          const std::string shown = location ? escape_unprintable(redact_url(*location)) : "None";
          if (!video || video->empty()) {
            log_warning("Could not extract video identifier from file location: %s", shown);
            return;
          }
          // A name met in several splits is kept as "split/name".
          const std::string split =
              path_basename(path_dirname(path_dirname(path_dirname(location_path(*location)))));
          const MotVideoRecord* record =
              is_split_folder(split) ? frames_details.videos.find(split + "/" + *video) : nullptr;
          if (record == nullptr) record = frames_details.videos.find(*video);
          if (record == nullptr) {
            log_warning("Frame for file location '%s' not found in frames_details", shown);
            return;
          }
          // Set before the frame number is checked, so a matched frame without boxes still makes
          // the item take the video's fields.
          last_matched = record;
          const std::optional<std::int64_t> number = canonical_frame_number(frame_key);
          const std::vector<MotAnnotation>* annotations =
              number ? record->frame_annotations(*number) : nullptr;
          // A frame with no boxes is left untouched rather than given an empty list.
          if (annotations == nullptr || annotations->empty()) return;
          Json list = Json::array();
          for (const MotAnnotation& annotation : *annotations) {
            list.push_back(annotation.to_json(record->ground_truth.img_dir()));
          }
          frame["annotations"] = std::move(list);
          has_valid_frame = true;
        });
    // An item whose frames cannot be walked is dropped without merging.
    if (!has_frames) continue;
    // Every matched frame copies its video's fields; the last one's stay.
    if (last_matched != nullptr) merge_fields(item, last_matched->fields_json());
    // An item that matched a video but gained no annotated frame is merged yet left out of the
    // result.
    if (!has_valid_frame) continue;
    const bool complete = sizes_hold_values(item);
    processed.push_back(processed_item_entry(std::move(item), complete));
  }
  return processed;
}

}  // namespace orvane_data_processing::format_readers::mot_track_import
