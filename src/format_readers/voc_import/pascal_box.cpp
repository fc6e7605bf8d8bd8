/*
 * Derives the COCO box, the sides, the centre and the area of a Pascal corner box. One template,
 * from_corners, does the work for any number type: JSON values go through BoxNumber arithmetic,
 * and plain doubles use floating arithmetic. Both public overloads feed into from_corners.
 */
#include "format_readers/voc_import/pascal_box.hpp"

namespace orvane_data_processing::voc_import {
namespace {

using format_readers::BoxNumber;

template <typename Number>
PascalBoxProperties from_corners(const Number& x_min, const Number& y_min, const Number& x_max,
                                 const Number& y_max) {
  // Each side is max minus min, with no sorting. Corners [10, 20, 50, 80] give width 40 and height
  // 60, so bbox [10, 20, 40, 60], centre [30, 50] and area 2400; swapped corners give negative
  // sides.
  const auto width = x_max - x_min;
  const auto height = y_max - y_min;
  const auto as_double = [](const auto& value) {
    if constexpr (std::is_same_v<Number, BoxNumber>) {
      return value.to_double();
    } else {
      return static_cast<double>(value);
    }
  };
  const auto half = [](const auto& value) {
    if constexpr (std::is_same_v<Number, BoxNumber>) {
      return value.half();
    } else {
      return value / 2.0;
    }
  };
  return PascalBoxProperties{
      .bbox = {as_double(x_min), as_double(y_min), as_double(width), as_double(height)},
      .properties = {.height = as_double(height),
                     .width = as_double(width),
                     .center = {as_double(x_min + half(width)), as_double(y_min + half(height))},
                     .area = as_double(width * height)},
  };
}

}  // namespace

Json PascalBoxProperties::to_json() const {
  Json result(Json::value_t::object);
  result["bbox"] = Json::array({bbox[0], bbox[1], bbox[2], bbox[3]});
  Json rest = properties.to_json();
  // The properties' keys follow bbox in their own order, which makes one flat object.
  for (auto& [key, value] : rest.items()) result[key] = std::move(value);
  return result;
}

PascalBoxProperties calculate_pascal_bbox_properties(const Json& bbox) {
  const auto corners = format_readers::read_box_numbers(bbox, kPascalBoxFormatMessage);
  return from_corners(corners[0], corners[1], corners[2], corners[3]);
}

PascalBoxProperties calculate_pascal_bbox_properties(
    const std::array<double, 4>& corners) noexcept {
  return from_corners(corners[0], corners[1], corners[2], corners[3]);
}

}  // namespace orvane_data_processing::voc_import
