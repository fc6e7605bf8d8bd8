/*
 * Applies a random affine warp to an image and its boxes. The constructor reads scale,
 * translation, rotation and shear, each a fixed value or a range and, except rotation, optionally
 * per axis. Each call draws one value from each and composes them into a 3x3 matrix about the
 * image centre. With fit_output the matrix is moved so the warped frame's bounds start at the
 * origin and become the output size; otherwise the drawn shift moves the result. warp_with_boxes
 * then applies the matrix to the pixels and boxes.
 */
#include "augment_support/transforms/affine.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/warping.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// A number stands for that fixed value; a list of two for the range between.
Range read_value_or_range(const Json& value, std::string_view name) {
  // A bare number becomes a zero-width range: 1.5 gives [1.5, 1.5].
  if (value.is_number() && !value.is_boolean()) {
    const double v = value.get<double>();
    return {v, v};
  }
  // Anything else must be a pair in ascending order, else read_pair or require_ordered throws.
  const Range range = read_pair(value, name);
  require_ordered(range, name);
  return range;
}

// One value or range for both axes, or a record {"x": ..., "y": ...} where a
// missing axis keeps `neutral`.
Affine::AxisRanges read_axes(const Json& value, std::string_view name, double neutral) {
  if (!value.is_object()) {
    const Range both = read_value_or_range(value, name);
    return {both, both};
  }
  const Json* x = find_key(value, "x");
  const Json* y = find_key(value, "y");
  // The record's size must equal the number of recognised keys. So {"x": 1, "z": 2} (size 2, one
  // found) throws, and so does {}.
  if (value.empty() || value.size() != static_cast<std::size_t>((x != nullptr) + (y != nullptr))) {
    throw ValueError(std::string(name) + " as a record takes the keys 'x' and 'y' only, got " +
                     to_text(value));
  }
  // A missing axis stays fixed: {"x": [0.8, 1.2]} as scale leaves y at [1, 1].
  const Range fixed{neutral, neutral};
  return {x != nullptr ? read_value_or_range(*x, name) : fixed,
          y != nullptr ? read_value_or_range(*y, name) : fixed};
}

// Checks the value and its direct items: every number among them must be an integer, so [10, 20.5]
// throws. Non-numbers pass here and are left to read_axes.
void require_integral(const Json& value, std::string_view name) {
  const auto integral = [](const Json& v) { return !v.is_number() || v.is_number_integer(); };
  bool ok = integral(value);
  if (value.is_array() || value.is_object()) {
    for (const Json& item : value) ok = ok && integral(item);
  }
  if (!ok) throw ValueError(std::string(name) + " takes whole pixels, got " + to_text(value));
}

double radians(double degrees) {
  return degrees * std::numbers::pi / 180;
}

}  // namespace

const Declaration& Affine::declaration() {
  static const Declaration declaration{
      "Affine",
      {{"scale", ParamKind::Any, 1.0,
        "scale factor: a value, a range [low, high] or a record {'x': ..., 'y': ...}"},
       {"translate_percent", ParamKind::Any, nullptr,
        "shift as a fraction of each side: a value, a range or a record per axis"},
       {"translate_px", ParamKind::Any, nullptr,
        "shift in whole pixels: a value, a range or a record per axis"},
       {"rotate", ParamKind::Any, 0.0,
        "angle in degrees, counter-clockwise: a value or a range [low, high]"},
       {"shear", ParamKind::Any, 0.0,
        "shear angle in degrees: a value, a range or a record per axis"},
       interpolation_param(),
       mask_interpolation_param(),
       {"fit_output", ParamKind::Boolean, false, "resize the frame to hold the whole result"},
       {"keep_ratio", ParamKind::Boolean, false, "scale both axes by the factor drawn for x"},
       rotate_method_param(),
       {"balanced_scale", ParamKind::Boolean, false,
        "draw shrinking and enlarging equally often from a range around 1"},
       border_mode_param(),
       fill_param(),
       fill_mask_param(),
       probability_param()},
      "Random affine warp (scale, shift, rotation, shear) about the image centre."};
  return declaration;
}

Affine::Affine(const Json& keywords) : Transform(declaration(), keywords) {
  scale_ = read_axes(param("scale"), "scale", 1.0);
  for (const Range& range : {scale_.x, scale_.y}) {
    // Checking low alone is enough, since the range is ordered. The negated form also rejects NaN.
    if (!(range.low > 0))
      throw ValueError("scale must stay above 0, got " + to_text(param("scale")));
  }
  const Json& percent = param("translate_percent");
  const Json& pixels = param("translate_px");
  // Giving neither leaves translate_ value-initialised, and the shifts are drawn from it.
  if (!percent.is_null() && !pixels.is_null()) {
    throw ValueError("give translate_percent or translate_px, not both");
  }
  translate_in_pixels_ = !pixels.is_null();
  if (translate_in_pixels_) {
    require_integral(pixels, "translate_px");
    translate_ = read_axes(pixels, "translate_px", 0.0);
  } else if (!percent.is_null()) {
    translate_ = read_axes(percent, "translate_percent", 0.0);
  }
  rotate_ = read_value_or_range(param("rotate"), "rotate");
  shear_ = read_axes(param("shear"), "shear", 0.0);
  for (const Range& range : {shear_.x, shear_.y}) {
    // The bounds are strict because the angle goes through tan below, which grows without bound
    // toward 90 degrees.
    if (!(range.low > -90 && range.high < 90)) {
      throw ValueError("shear must lie strictly between -90 and 90 degrees, got " +
                       to_text(param("shear")));
    }
  }
  warp_ = read_warp_settings(params());
  outline_ = read_box_outline(param("rotate_method"), "rotate_method");
  fit_output_ = param("fit_output").get<bool>();
  keep_ratio_ = param("keep_ratio").get<bool>();
  balanced_scale_ = param("balanced_scale").get<bool>();
}

double Affine::draw_scale(const Range& range) const {
  // With [0.5, 2] a plain draw would shrink only a third of the time (0.5 of the 1.5 span); this
  // makes shrinking and enlarging equally likely.
  if (balanced_scale_ && range.low < 1 && range.high > 1) {
    return random_source().chance(0.5) ? draw_uniform({range.low, 1.0})
                                       : draw_uniform({1.0, range.high});
  }
  return draw_uniform(range);
}

cv::Mat Affine::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  const double width = image.cols, height = image.rows;
  const double scale_x = draw_scale(scale_.x);
  // keep_ratio ignores scale_.y entirely.
  const double scale_y = keep_ratio_ ? scale_x : draw_scale(scale_.y);
  double shift_x = 0, shift_y = 0;
  if (translate_in_pixels_) {
    // The bounds are already whole numbers, checked by require_integral; llround only turns them
    // into integers for draw_int.
    shift_x = static_cast<double>(
        draw_int(std::llround(translate_.x.low), std::llround(translate_.x.high)));
    shift_y = static_cast<double>(
        draw_int(std::llround(translate_.y.low), std::llround(translate_.y.high)));
  } else {
    // The fractions scale by the side length: 0.1 on a width of 200 shifts 20 pixels.
    shift_x = draw_uniform(translate_.x) * width;
    shift_y = draw_uniform(translate_.y) * height;
  }
  const double angle = draw_uniform(rotate_);
  // The angle becomes a slope: 45 degrees gives a shear of 1.
  const double shear_x = std::tan(radians(draw_uniform(shear_.x)));
  const double shear_y = std::tan(radians(draw_uniform(shear_.y)));

  // Scale, then shear, then rotate about the centre, then shift.
  const cv::Point2d centre(width / 2, height / 2);
  const cv::Matx33d to_origin(1, 0, -centre.x, 0, 1, -centre.y, 0, 0, 1);
  const cv::Matx33d scale(scale_x, 0, 0, 0, scale_y, 0, 0, 0, 1);
  // This equals an x-shear times a y-shear, [[1, sx], [0, 1]] * [[1, 0], [sy, 1]], so the y-shear
  // acts first.
  const cv::Matx33d shear(1 + shear_x * shear_y, shear_x, 0, shear_y, 1, 0, 0, 0, 1);
  // The rotation is about the origin because to_origin has already moved the centre there.
  const cv::Matx33d rotation = rotation_about({0, 0}, angle);
  // Read right to left: move the centre to the origin, scale, shear, rotate.
  cv::Matx33d matrix = rotation * shear * scale * to_origin;
  cv::Size size = image.size();
  if (fit_output_) {
    // The warped frame's bounds become the new frame; shifts are moot.
    const Box bounds = warped_bounds(matrix, {0, 0, width, height});
    // Moves the warped frame's top-left bound to (0, 0), so nothing lands at negative coordinates.
    matrix = cv::Matx33d(1, 0, -bounds.x_min, 0, 1, -bounds.y_min, 0, 0, 1) * matrix;
    // The 1e-6 keeps a width of 200.0000001 from rounding up to 201; the max keeps at least one
    // pixel.
    size = {std::max(1, static_cast<int>(std::ceil(bounds.x_max - bounds.x_min - 1e-6))),
            std::max(1, static_cast<int>(std::ceil(bounds.y_max - bounds.y_min - 1e-6)))};
  } else {
    // Puts the origin back at the image centre, plus the drawn shift.
    matrix = cv::Matx33d(1, 0, centre.x + shift_x, 0, 1, centre.y + shift_y, 0, 0, 1) * matrix;
  }
  return warp_with_boxes(image, matrix, size, warp_, outline_, boxes);
}

}  // namespace orvane_data_processing::augment_transforms
