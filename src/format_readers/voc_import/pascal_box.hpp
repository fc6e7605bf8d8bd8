#pragma once
// The properties of a corner box [x_min, y_min, x_max, y_max]: the box in
// COCO form, then height, width, centre (x_min + width / 2, y_min + height /
// 2) and area. Corners are not sorted, nothing is clamped.

#include <array>

#include "core/json.hpp"
#include "format_readers/common/box_geometry.hpp"

namespace orvane_data_processing::voc_import {

struct PascalBoxProperties {
  std::array<double, 4> bbox{};  // [x_min, y_min, width, height]
  format_readers::BoxProperties properties;

  // {"bbox", "height", "width", "center", "area"}, every value a float.
  Json to_json() const;
};

inline constexpr std::string_view kPascalBoxFormatMessage =
    "Bounding box must be in the format [x_min, y_min, x_max, y_max].";

// Integers compute exactly until the final floats (box_geometry.hpp).
// ValueError for a box of other than four values, TypeError for a value
// that is no number.
PascalBoxProperties calculate_pascal_bbox_properties(const Json& bbox);
PascalBoxProperties calculate_pascal_bbox_properties(const std::array<double, 4>& corners) noexcept;

}  // namespace orvane_data_processing::voc_import
