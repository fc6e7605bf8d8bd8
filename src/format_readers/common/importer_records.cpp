/*
 * Builds the importers' shared Json records: annotation objects in canonical key order,
 * processed-item entries and video details fields. It also keeps per-category split counts in a
 * DetailsIndex of four counters, indexed through split_type_index. Objects are filled by appending
 * members to an ordered object in place, so the order of the calls fixes the key order.
 */
#include "format_readers/common/importer_records.hpp"

#include <numeric>
#include <utility>

#include "core/errors.hpp"

namespace orvane_data_processing::format_readers {

std::optional<std::size_t> split_type_index(std::string_view split_type) noexcept {
  // An exact, case-sensitive match: 'train' gives 0 and 'unassigned' gives 3, while 'Train' gives
  // nullopt.
  for (std::size_t i = 0; i < kSplitTypes.size(); ++i) {
    if (kSplitTypes[i] == split_type) return i;
  }
  return std::nullopt;
}

Json annotation_json(std::string id, Json segmentation, Json is_crowd, double confidence,
                     const std::array<double, 4>& bbox, const BoxProperties& box,
                     std::string category, Json masks) {
  // Built member by member: a brace list of pairs would copy every value.
  Json record(Json::value_t::object);
  auto& members = record.get_ref<Json::object_t&>();
  // Members are appended without a duplicate-key check. That holds because each of the eleven keys
  // is added once to a fresh object.
  members.reserve(11);
  members.emplace_back("id", std::move(id));
  members.emplace_back("segmentation", std::move(segmentation));
  members.emplace_back("isCrowd", std::move(is_crowd));
  members.emplace_back("confidence", confidence);
  members.emplace_back("bbox", Json::array({bbox[0], bbox[1], bbox[2], bbox[3]}));
  members.emplace_back("height", box.height);
  members.emplace_back("width", box.width);
  members.emplace_back("center", Json::array({box.center[0], box.center[1]}));
  members.emplace_back("area", box.area);
  members.emplace_back("category", std::move(category));
  members.emplace_back("masks", std::move(masks));
  return record;
}

Json AnnotationRecord::to_json() const {
  // The record is const, so its fields are copied into the parameters and the record stays
  // unchanged.
  return annotation_json(id, segmentation, is_crowd, confidence, bbox, box, category, masks);
}

void ClasswiseSplitCounts::add_category(const std::string& category) {
  // Without this check, store would replace an existing category's counters with zeros.
  if (!counts_.contains(category)) counts_.store(category, {0, 0, 0, 0});
}

void ClasswiseSplitCounts::count(std::string_view category, std::string_view split_type) {
  auto* counters = counts_.find(category);
  // The category is checked before the split, so when both are unknown the KeyError names the
  // category.
  if (counters == nullptr) throw KeyError(category);
  const auto index = split_type_index(split_type);
  if (!index) throw KeyError(split_type);
  ++(*counters)[*index];
}

Json ClasswiseSplitCounts::to_json() const {
  return to_json(kSplitTypes);
}

Json ClasswiseSplitCounts::to_json(const std::array<std::string_view, 4>& split_order) const {
  Json result = Json::object();
  for (const auto& [category, counters] : counts_) {
    Json entry = Json::object();
    for (const std::string_view split : split_order) {
      const auto index = split_type_index(split);
      // A split_order entry outside kSplitTypes raises KeyError instead of writing a key.
      if (!index) throw KeyError(split);
      entry[std::string(split)] = counters[*index];
    }
    // The total sums all four counters whatever split_order holds: counters {3, 1, 0, 2} give a
    // total of 6.
    entry["total"] = std::accumulate(counters.begin(), counters.end(), std::int64_t{0});
    result[category] = std::move(entry);
  }
  return result;
}

Json processed_item_entry(Json item, bool complete) {
  Json entry(Json::value_t::object);
  auto& members = entry.get_ref<Json::object_t&>();
  members.reserve(2);
  members.emplace_back("sample_details", std::move(item));
  members.emplace_back("is_complete", complete);
  return entry;
}

Json video_details_fields(std::string_view sequence_name, std::string_view split_type,
                          Json total_frames, Json frame_rate, double duration_seconds) {
  Json fields = Json::object();
  fields["sequence_name"] = sequence_name;
  fields["splitType"] = split_type;
  fields["total_frames"] = std::move(total_frames);
  fields["frame_rate"] = std::move(frame_rate);
  fields["duration_seconds"] = duration_seconds;
  return fields;
}

Json video_details_fields(std::string_view sequence_name, std::string_view split_type,
                          Json total_frames, Json frame_rate, double duration_seconds,
                          Json video_height, Json video_width) {
  // The seven-argument form builds the five shared fields first, so video_height and video_width
  // always come last.
  Json fields = video_details_fields(sequence_name, split_type, std::move(total_frames),
                                     std::move(frame_rate), duration_seconds);
  fields["video_height"] = std::move(video_height);
  fields["video_width"] = std::move(video_width);
  return fields;
}

}  // namespace orvane_data_processing::format_readers
