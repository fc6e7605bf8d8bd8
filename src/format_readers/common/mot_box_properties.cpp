/*
 * Builds the five-key property object of a tracking box in two forms: one over a Json list, which
 * keeps the input's values and number kinds, and one over four doubles.
 */
#include "format_readers/common/mot_box_properties.hpp"

#include <utility>

#include "format_readers/common/box_geometry.hpp"

namespace orvane_data_processing::format_readers {

Json calculate_mot_bbox_properties(Json bbox) {
  // Validation comes first, so a malformed list throws before anything is moved.
  const std::array<BoxNumber, 4> numbers = read_box_numbers(bbox, kMotBoxFormatMessage);
  const auto& [x, y, width, height] = numbers;
  Json properties = Json::object();
  // Height and width are copied out before the list itself is moved into "bbox", after which it
  // can no longer be read.
  Json height_value = bbox[3];
  Json width_value = bbox[2];
  properties["bbox"] = std::move(bbox);
  properties["height"] = std::move(height_value);
  properties["width"] = std::move(width_value);
  properties["center"] =
      Json::array({(x + width.half()).to_double(), (y + height.half()).to_double()});
  properties["area"] = (width * height).to_json();
  return properties;
}

Json calculate_mot_bbox_properties(const std::array<double, 4>& bbox) {
  const auto& [x, y, width, height] = bbox;
  Json properties = Json::object();
  properties["bbox"] = Json::array({x, y, width, height});
  properties["height"] = height;
  properties["width"] = width;
  properties["center"] = Json::array({x + width / 2.0, y + height / 2.0});
  properties["area"] = width * height;
  return properties;
}

}  // namespace orvane_data_processing::format_readers
