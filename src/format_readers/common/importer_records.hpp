#pragma once
// The records every importer produces, typed while an importer works and
// turned into ordered Json where they enter dataset items:
//   - AnnotationRecord: one annotation, eleven keys in the canonical order
//     (id, segmentation, isCrowd, confidence, bbox, height, width, center,
//     area, category, masks);
//   - ClasswiseSplitCounts: per category, counts by split (train, val, test,
//     unassigned, then total);
//   - the processed-item entry {"sample_details", "is_complete"} that a
//     second stage returns per kept item.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "format_readers/common/box_geometry.hpp"
#include "format_readers/common/details_index.hpp"

namespace orvane_data_processing::format_readers {

// The four split values, in the order their counters are kept.
inline constexpr std::array<std::string_view, 4> kSplitTypes = {"train", "val", "test",
                                                                "unassigned"};

// The counter index of a split value; nullopt for any other text.
std::optional<std::size_t> split_type_index(std::string_view split_type) noexcept;

// One annotation as the detection importers build it. Formats without
// polygons, crowd flags or masks leave those empty.
struct AnnotationRecord {
  std::string id;  // a new short unique id (generate_short_uuid)
  Json segmentation = Json::array();
  Json is_crowd = Json::array();
  double confidence = 0.0;
  std::array<double, 4> bbox{};
  BoxProperties box;  // height, width, center, area of `bbox`
  std::string category;
  Json masks = Json::array();

  Json to_json() const;
};

// The canonical eleven-key annotation object, for importers that hold their
// annotations in other forms (values are taken over, not copied).
Json annotation_json(std::string id, Json segmentation, Json is_crowd, double confidence,
                     const std::array<double, 4>& bbox, const BoxProperties& box,
                     std::string category, Json masks);

// Per category, the number of annotations by split. Categories keep the
// order in which they were added.
class ClasswiseSplitCounts {
 public:
  // Adds a category with its four counters at 0 (no change when present).
  void add_category(const std::string& category);
  bool contains(std::string_view category) const { return counts_.contains(category); }
  bool empty() const noexcept { return counts_.empty(); }
  std::size_t size() const noexcept { return counts_.size(); }

  // Adds 1 to the category's counter of `split_type`. KeyError when the
  // category has no entry or the split is none of the four.
  void count(std::string_view category, std::string_view split_type);

  // {category: {"train", "val", "test", "unassigned", "total"}}.
  Json to_json() const;
  // The same with the four split counters in `split_order` (a permutation
  // of kSplitTypes), "total" last.
  Json to_json(const std::array<std::string_view, 4>& split_order) const;

 private:
  DetailsIndex<std::array<std::int64_t, 4>> counts_;
};

// {"sample_details": item, "is_complete": complete}.
Json processed_item_entry(Json item, bool complete);

// The fields a video's details give the items of the video, in the order
// of the details record: sequence_name, splitType, total_frames,
// frame_rate, duration_seconds, and, from readers that know the frame
// size, video_height and video_width.
Json video_details_fields(std::string_view sequence_name, std::string_view split_type,
                          Json total_frames, Json frame_rate, double duration_seconds);
Json video_details_fields(std::string_view sequence_name, std::string_view split_type,
                          Json total_frames, Json frame_rate, double duration_seconds,
                          Json video_height, Json video_width);

}  // namespace orvane_data_processing::format_readers
