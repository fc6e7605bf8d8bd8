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
Json float_polygons(const Json& masks) {
  Json polygons = Json::array();
  if (!masks.is_array()) return polygons;
  for (const Json& polygon : masks) {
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

Json RawSegmentation::to_json() const {
  if (!other_.is_null()) return other_;
  Json polygons = Json::array();
  std::size_t start = 0;
  for (const std::uint32_t end : ends_) {
    Json polygon = Json::array();
    for (std::size_t index = start; index < end; ++index) {
      if (integers_[index]) {
        polygon.push_back(static_cast<std::int64_t>(values_[index]));
      } else {
        polygon.push_back(values_[index]);
      }
    }
    polygons.push_back(std::move(polygon));
    start = end;
  }
  return polygons;
}

Json RawSegmentation::polygons() const {
  if (!other_.is_null()) return float_polygons(other_);
  Json polygons = Json::array();
  std::size_t start = 0;
  for (const std::uint32_t end : ends_) {
    Json polygon = Json::array();
    for (std::size_t index = start; index < end; ++index) polygon.push_back(values_[index]);
    polygons.push_back(std::move(polygon));
    start = end;
  }
  return polygons;
}

namespace {

Json crowd_flags(const std::vector<double>& flags) {
  Json list = Json::array();
  for (const double flag : flags) {
    if (std::isnan(flag)) {
      list.push_back(0);
    } else {
      list.push_back(flag);
    }
  }
  return list;
}

}  // namespace

Json ClipVideoDetails::video_fields() const {
  Json fields = Json::object();
  fields["splitType"] = split_type;
  fields["file_name"] = file_name;
  fields["file_location"] = file_location;
  fields["fps"] = fps;
  fields["total_frames"] = total_frames;
  fields["duration_seconds"] = duration_seconds;
  if (video_height && video_width) {
    fields["video_height"] = *video_height;
    fields["video_width"] = *video_width;
  }
  return fields;
}

Json ClipVideoDetails::annotation_json(std::string_view frame_key,
                                       const ClipAnnotation& record) const {
  std::string frame_file_name = frame_stem;
  frame_file_name.append("_").append(frame_key).append(".jpg");
  Json json = Json::object();
  json["id"] = record.id;
  json["frame_id"] = record.frame_id;
  json["file_name"] = frame_file_name;
  json["file_location"] = path_join({base_folder, frame_file_name});
  json["segmentation"] = record.masks.polygons();
  json["isCrowd"] = crowd_flags(record.is_crowd);
  json["confidence"] = record.confidence;
  json["bbox"] = Json::array({record.bbox[0], record.bbox[1], record.bbox[2], record.bbox[3]});
  json["height"] = record.box.height;
  json["width"] = record.box.width;
  json["center"] = Json::array({record.box.center[0], record.box.center[1]});
  json["area"] = record.box.area;
  json["category"] = record.category;
  json["masks"] = record.masks.to_json();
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
