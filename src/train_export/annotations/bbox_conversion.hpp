#pragma once
// Boxes to the normalised YOLO form [x centre, y centre, width, height].
// Sizes and boxes come straight from items, so they are taken as Json and
// their kinds are checked: sizes must be integers (not booleans, not 640.0),
// the box a list of four numbers (booleans count as integers).

#include "core/json.hpp"

namespace orvane_data_processing::train_export {

// `bbox` is [x, y, w, h] in pixels. The results are products with the
// reciprocal of the size (not quotients), the form earlier exports were
// written in. Throws TypeError for wrong kinds, ValueError for a non-numeric
// value, a length other than four or a size that is not positive.
Json convert_bbox_coco2yolo(const Json& img_width, const Json& img_height, const Json& bbox);

// `bbox` in COCO pixels, corner pixels or already normalised; the form is
// decided by fixed tests in this order: all values within [0, 1] (YOLO when
// c < a or d < b, returned unchanged; else normalised corners), corners in
// pixels when c > a and d > b, otherwise COCO.
Json detect_and_convert_bbox_format(const Json& img_width, const Json& img_height,
                                    const Json& bbox);

// True for integers, reals and booleans (a boolean counts as an integer).
bool is_numeric(const Json& value);

}  // namespace orvane_data_processing::train_export
