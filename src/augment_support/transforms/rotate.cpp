/*
 * Rotates an RGB image by a random angle about its centre through warp_with_boxes. It can
 * optionally cut the result to the largest upright rectangle free of border fill.
 * largest_rotated_rect computes that rectangle, and apply shifts the warp so the cut stays
 * centred.
 */
#include "augment_support/transforms/rotate.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/warping.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& Rotate::declaration() {
  static const Declaration declaration{
      "Rotate",
      {{"limit", ParamKind::Any, Json::array({-90, 90}),
        "range of the angle in degrees, counter-clockwise; x stands for [-x, x]"},
       interpolation_param(),
       border_mode_param(),
       rotate_method_param(),
       {"crop_border", ParamKind::Boolean, false,
        "cut the result to the largest rectangle without border pixels"},
       mask_interpolation_param(),
       fill_param(),
       fill_mask_param(),
       probability_param()},
      "Rotation by a random angle about the image centre."};
  return declaration;
}

Rotate::Rotate(const Json& keywords) : Transform(declaration(), keywords) {
  limit_ = read_ordered_limit("limit");
  warp_ = read_warp_settings(params());
  outline_ = read_box_outline(param("rotate_method"), "rotate_method");
  crop_border_ = param("crop_border").get<bool>();
}

cv::Size largest_rotated_rect(int width, int height, double degrees) {
  const double radians = degrees * std::numbers::pi / 180;
  const double sin_a = std::abs(std::sin(radians)), cos_a = std::abs(std::cos(radians));
  const bool width_is_longer = width >= height;
  const double long_side = width_is_longer ? width : height;
  const double short_side = width_is_longer ? height : width;
  double w = 0, h = 0;
  // At 45 degrees sin equals cos, and the other branch would divide by a cos_2a of zero, so that
  // case is routed here. For 200x100 at 30 degrees, 100 <= 2*0.5*0.866*200 = 173.2, so this branch
  // gives w = 50/0.5 = 100 and h = 50/0.866 = 57.7.
  if (short_side <= 2 * sin_a * cos_a * long_side || std::abs(sin_a - cos_a) < 1e-10) {
    // Two corners of the rectangle touch the long sides of the rotated image.
    const double half = short_side / 2;
    w = width_is_longer ? half / sin_a : half / cos_a;
    h = width_is_longer ? half / cos_a : half / sin_a;
  } else {
    // All four corners touch the rotated image's sides.
    const double cos_2a = cos_a * cos_a - sin_a * sin_a;
    // For 100x100 at 10 degrees, cos_2a is 0.940 and w = (98.5 - 17.4)/0.940 = 86.3. At 0 degrees
    // this branch returns the full size.
    w = (width * cos_a - height * sin_a) / cos_2a;
    h = (height * cos_a - width * sin_a) / cos_2a;
  }
  // Adding 1e-9 keeps a value like 99.9999999 from flooring to 99. Clamping keeps at least one
  // pixel and never more than the input size.
  return {std::clamp(static_cast<int>(std::floor(w + 1e-9)), 1, width),
          std::clamp(static_cast<int>(std::floor(h + 1e-9)), 1, height)};
}

cv::Mat Rotate::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  const double angle = draw_uniform(limit_);
  cv::Matx33d matrix = rotation_about({image.cols / 2.0, image.rows / 2.0}, angle);
  cv::Size size = image.size();
  if (crop_border_) {
    size = largest_rotated_rect(image.cols, image.rows, angle);
    // Keep the centre: shift the cut's corner to the origin.
    matrix(0, 2) -= (image.cols - size.width) / 2.0;
    matrix(1, 2) -= (image.rows - size.height) / 2.0;
  }
  return warp_with_boxes(image, matrix, size, warp_, outline_, boxes);
}

}  // namespace orvane_data_processing::augment_transforms
