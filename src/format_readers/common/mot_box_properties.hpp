#pragma once
// Box properties of the tracking importers (MOT ground truth, YouTube
// bounding-box tables): the box itself beside its height, width, centre and
// area, five keys where the detection importers' properties have four.

#include <array>

#include "core/json.hpp"

namespace orvane_data_processing::format_readers {

// {"bbox", "height", "width", "center", "area"} of a box [x, y, width,
// height]: `bbox` is the given list itself, height and width the fourth and
// third elements unchanged, the centre [x + width / 2, y + height / 2] in
// floats, the area width x height in the inputs' kind (an integer for two
// integers). ValueError when the list does not hold exactly four elements,
// TypeError when it is no list or an element is no number.
Json calculate_mot_bbox_properties(Json bbox);

// The same over four floats, every value a float.
Json calculate_mot_bbox_properties(const std::array<double, 4>& bbox);

// The message of the four-element rule.
inline constexpr const char* kMotBoxFormatMessage =
    "Bounding box must hold exactly four values [x, y, width, height].";

}  // namespace orvane_data_processing::format_readers
