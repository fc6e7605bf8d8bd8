// The clip-level records as ordered Json, made where an item receives them.

#include <cmath>
#include <utility>

#include "core/paths.hpp"
#include "format_readers/coco_clip_import/coco_clip_import.hpp"
#include "format_readers/common/value_conversions.hpp"

namespace orvane_data_processing::coco_clip_import {
namespace {

// The polygons of a raw segmentation in floats: every element that is a
// list, converted element by element; the rest dropped.
Json float_polygons_of(const Json& masks) {
  Json polygons = Json::array();
  if (!masks.is_array()) return polygons;
  for (const Json& polygon : masks) {
    // Non-list elements are dropped, so the output can hold fewer polygons than the input.
    if (!polygon.is_array()) continue;
    Json converted = Json::array();
    for (const Json& coordinate : polygon) {
      converted.push_back(format_readers::value_as_float(coordinate));
    }
    polygons.push_back(std::move(converted));
  }
  return polygons;
}

}  // namespace

// Rolls the flat storage back to a mark by cutting values, their integer flags and the polygon
// ends to the marked sizes. others_ is left as it is.
void MaskPool::cancel(const Mark& mark) {
  values_.resize(mark.values);
  integers_.resize(mark.values);
  ends_.resize(mark.polygons);
}

MaskSpan MaskPool::span_since(const Mark& mark) const {
  // Covers the polygons added since the mark: first is the mark's polygon count, count is the
  // number added since, and other -1 marks a flat-storage span.
  return MaskSpan{static_cast<std::uint32_t>(mark.polygons),
                  static_cast<std::uint32_t>(ends_.size() - mark.polygons), -1};
}

MaskSpan MaskPool::add_other(Json value) {
  // A segmentation kept whole is stored as one Json. Its span has no polygons and points to it
  // through other.
  others_.push_back(std::move(value));
  return MaskSpan{0, 0, static_cast<std::int32_t>(others_.size() - 1)};
}

Json MaskPool::raw_json(const MaskSpan& span) const {
  if (span.other >= 0) return others_[static_cast<std::size_t>(span.other)];
  Json polygons = Json::array();
  // Polygon p's values run from polygon_start(p) up to ends_[p] in values_.
  for (std::size_t polygon = span.first; polygon < span.first + span.count; ++polygon) {
    Json values = Json::array();
    for (std::size_t index = polygon_start(polygon); index < ends_[polygon]; ++index) {
      // Values flagged as integers come back as integers, so the raw form keeps 12 rather than
      // 12.0. float_polygons writes every value as stored, without this check.
      if (integers_[index]) {
        values.push_back(static_cast<std::int64_t>(values_[index]));
      } else {
        values.push_back(values_[index]);
      }
    }
    polygons.push_back(std::move(values));
  }
  return polygons;
}

Json MaskPool::float_polygons(const MaskSpan& span) const {
  // A segmentation kept whole is converted by the same rules as unparsed input.
  if (span.other >= 0) return float_polygons_of(others_[static_cast<std::size_t>(span.other)]);
  Json polygons = Json::array();
  for (std::size_t polygon = span.first; polygon < span.first + span.count; ++polygon) {
    Json values = Json::array();
    for (std::size_t index = polygon_start(polygon); index < ends_[polygon]; ++index) {
      values.push_back(values_[index]);
    }
    polygons.push_back(std::move(values));
  }
  return polygons;
}

// Moves another pool's storage onto the end of this one and shifts each of its polygon ends by
// this pool's old value count. For example, with 10 values already here, an end of 4 in other
// becomes 14. Returns the polygon and other offsets that spans made in other need added to them.
std::pair<std::uint32_t, std::int32_t> MaskPool::append(MaskPool&& other) {
  const auto value_offset = static_cast<std::uint32_t>(values_.size());
  const std::pair offsets{static_cast<std::uint32_t>(ends_.size()),
                          static_cast<std::int32_t>(others_.size())};
  values_.insert(values_.end(), other.values_.begin(), other.values_.end());
  integers_.insert(integers_.end(), other.integers_.begin(), other.integers_.end());
  for (const std::uint32_t end : other.ends_) ends_.push_back(end + value_offset);
  for (Json& value : other.others_) others_.push_back(std::move(value));
  return offsets;
}

ClipFrameRecords& ClipVideoDetails::frame_records(std::string frame_key) {
  // Returns the frame's records if they exist; otherwise stores an empty list tied to the pool's
  // memory and returns that.
  if (ClipFrameRecords* const records = annotation.find(frame_key)) return *records;
  return annotation.store(std::move(frame_key), ClipFrameRecords(masks.memory()));
}

Json CrowdFlags::to_json() const {
  Json list = Json::array();
  const auto add = [&list](double flag) {
    // A NaN flag is written as the integer 0.
    if (std::isnan(flag)) {
      list.push_back(0);
    } else {
      list.push_back(flag);
    }
  };
  // first_ is held apart from more_ and is written only when count_ is positive.
  if (count_ > 0) add(first_);
  for (const double flag : more_) add(flag);
  return list;
}

Json ClipVideoDetails::video_fields() const {
  Json fields = Json::object();
  fields["splitType"] = split_type;
  fields["file_name"] = file_name;
  fields["file_location"] = file_location;
  fields["fps"] = fps;
  fields["total_frames"] = total_frames;
  fields["duration_seconds"] = duration_seconds;
  // The sizes are written only when both are known, and then as a pair.
  if (video_height && video_width) {
    fields["video_height"] = *video_height;
    fields["video_width"] = *video_width;
  }
  return fields;
}

Json ClipVideoDetails::annotation_json(std::string_view frame_key,
                                       const ClipAnnotation& record) const {
  // The frame file name is stem_key.jpg: stem clip and key 12 give clip_12.jpg, placed under
  // base_folder.
  std::string frame_file_name = frame_stem;
  frame_file_name.append("_").append(frame_key).append(".jpg");
  Json json = Json::object();
  json["id"] = std::string(record.id.data(), record.id.size());
  json["frame_id"] = record.frame_id;
  json["file_name"] = frame_file_name;
  json["file_location"] = path_join({base_folder, frame_file_name});
  // segmentation is the float form; masks below keeps the raw form, with integers kept as
  // integers.
  json["segmentation"] = masks.float_polygons(record.masks);
  json["isCrowd"] = record.is_crowd.to_json();
  json["confidence"] = record.confidence;
  json["bbox"] = Json::array({record.bbox[0], record.bbox[1], record.bbox[2], record.bbox[3]});
  const format_readers::BoxProperties box = format_readers::calculate_bbox_properties(record.bbox);
  json["height"] = box.height;
  json["width"] = box.width;
  json["center"] = Json::array({box.center[0], box.center[1]});
  json["area"] = record.area;
  json["category"] = record.category;
  json["masks"] = masks.raw_json(record.masks);
  return json;
}

Json ClipVideoDetails::to_json() const {
  Json json = Json::object();
  Json fields = video_fields();
  for (auto& [key, value] : fields.items()) {
    // The frames stand between the video's length and its sizes.
    if (key == "video_height") json["annotation"] = Json::object();
    json[key] = std::move(value);
  }
  // When the video has no sizes, annotation is first created here, after all video fields.
  Json& frames = json["annotation"];
  if (frames.is_null()) frames = Json::object();
  for (const auto& [frame_key, records] : annotation) {
    Json list = Json::array();
    for (const ClipAnnotation& record : records) list.push_back(annotation_json(frame_key, record));
    frames[frame_key] = std::move(list);
  }
  return json;
}

}  // namespace orvane_data_processing::coco_clip_import
