/*
 * Checks the kinds of Json sizes and boxes, then converts boxes to normalised centre form.
 * convert_bbox_coco2yolo takes [x, y, w, h] in pixels. detect_and_convert_bbox_format guesses the
 * input form and falls back to the COCO conversion. The order of the checks decides which error is
 * raised: for three strings, the COCO function reports non-numeric values, while the detecting one
 * reports the length.
 */
#include "train_export/annotations/bbox_conversion.hpp"

#include <algorithm>
#include <string>

#include "core/errors.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {
namespace {

bool is_integral(const Json& value) {
  // Booleans count as integral, so difference(true, false) stays the integer 1 rather than
  // becoming 1.0.
  return value.is_number_integer() || value.is_boolean();
}

double as_double(const Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  return value.get<double>();
}

std::int64_t as_int(const Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  return value.get<std::int64_t>();
}

void check_argument_kinds(const Json& img_width, const Json& img_height, const Json& bbox) {
  require_type(img_width.is_number_integer(), "img_width", "an integer");
  require_type(img_height.is_number_integer(), "img_height", "an integer");
  require_type(bbox.is_array(), "bbox", "a list");
}

void check_all_numeric(const Json& bbox) {
  if (!std::all_of(bbox.begin(), bbox.end(), is_numeric)) {
    throw ValueError("Invalid bbox format - all values must be numeric");
  }
}

void check_dimensions(const Json& img_width, const Json& img_height) {
  // Both sizes are already known to be integers; zero or a negative size is rejected here.
  if (as_double(img_width) <= 0 || as_double(img_height) <= 0) {
    throw ValueError("Invalid image dimensions");
  }
}

// c - a keeping the values' kind: integers stay integers.
Json difference(const Json& c, const Json& a) {
  // For normalised corners [0, 0, 1, 1], the width and height come out as integers 1 and 1, not
  // 1.0.
  if (is_integral(c) && is_integral(a)) return as_int(c) - as_int(a);
  return as_double(c) - as_double(a);
}

}  // namespace

bool is_numeric(const Json& value) {
  return value.is_number() || value.is_boolean();
}

Json convert_bbox_coco2yolo(const Json& img_width, const Json& img_height, const Json& bbox) {
  check_argument_kinds(img_width, img_height, bbox);
  check_all_numeric(bbox);
  if (bbox.size() < 4) {
    throw ValueError("not enough values to unpack (expected 4, got " + std::to_string(bbox.size()) +
                     ")");
  }
  if (bbox.size() > 4) throw ValueError("too many values to unpack (expected 4)");
  check_dimensions(img_width, img_height);

  const double x = as_double(bbox[0]);
  const double y = as_double(bbox[1]);
  const double w = as_double(bbox[2]);
  const double h = as_double(bbox[3]);
  // Example: [10, 20, 100, 50] in 200x100 gives dw 0.005 and dh 0.01, so the result is [60*0.005,
  // 45*0.01, 0.5, 0.5] = [0.3, 0.45, 0.5, 0.5].
  const double dw = 1.0 / as_double(img_width);
  const double dh = 1.0 / as_double(img_height);
  return Json::array({(x + w / 2.0) * dw, (y + h / 2.0) * dh, w * dw, h * dh});
}

Json detect_and_convert_bbox_format(const Json& img_width, const Json& img_height,
                                    const Json& bbox) {
  check_argument_kinds(img_width, img_height, bbox);
  if (bbox.size() != 4) throw ValueError("Bbox must have exactly 4 values");
  check_all_numeric(bbox);
  check_dimensions(img_width, img_height);

  const double a = as_double(bbox[0]);
  const double b = as_double(bbox[1]);
  const double c = as_double(bbox[2]);
  const double d = as_double(bbox[3]);
  // Every value must lie in [0, 1] for the box to count as normalised; one pixel value sends it to
  // the pixel branches.
  const bool normalised = std::all_of(bbox.begin(), bbox.end(), [](const Json& v) {
    return as_double(v) >= 0.0 && as_double(v) <= 1.0;
  });
  if (normalised) {
    // [0.5, 0.5, 0.2, 0.3] has c < a, so it is returned as it stands; [0.2, 0.3, 0.5, 0.5] passes
    // the test and becomes corners, giving [0.35, 0.4, 0.3, 0.2].
    if (c < a || d < b) return bbox;
    return Json::array(
        {(a + c) / 2.0, (b + d) / 2.0, difference(bbox[2], bbox[0]), difference(bbox[3], bbox[1])});
  }
  // Pixel corners [10, 20, 110, 70] in 200x100 give [60/200, 45/100, 100/200, 50/100] = [0.3,
  // 0.45, 0.5, 0.5].
  if (c > a && d > b) {
    const double width = as_double(img_width);
    const double height = as_double(img_height);
    return Json::array(
        {(a + c) / 2.0 / width, (b + d) / 2.0 / height, (c - a) / width, (d - b) / height});
  }
  // Reached when c <= a or d <= b, for example [50, 40, 10, 10], which is then read as x, y, w, h.
  return convert_bbox_coco2yolo(img_width, img_height, bbox);
}

}  // namespace orvane_data_processing::train_export
