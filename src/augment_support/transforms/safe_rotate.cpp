/*
 * Rotates an RGB image by a random angle about its centre. It then scales x and y separately so
 * the rotated image's upright bounds fit the unchanged frame.
 */
#include "augment_support/transforms/safe_rotate.hpp"

#include <cmath>
#include <numbers>

#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/warping.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& SafeRotate::declaration() {
  static const Declaration declaration{
      "SafeRotate",
      {{"limit", ParamKind::Any, Json::array({-90, 90}),
        "range of the angle in degrees, counter-clockwise; x stands for [-x, x]"},
       interpolation_param(),
       border_mode_param(),
       rotate_method_param(),
       mask_interpolation_param(),
       fill_param(),
       fill_mask_param(),
       probability_param()},
      "Rotation by a random angle, scaled so that no part of the image leaves the frame."};
  return declaration;
}

SafeRotate::SafeRotate(const Json& keywords) : Transform(declaration(), keywords) {
  limit_ = read_ordered_limit("limit");
  warp_ = read_warp_settings(params());
  outline_ = read_box_outline(param("rotate_method"), "rotate_method");
}

cv::Mat SafeRotate::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  const double angle = draw_uniform(limit_);
  const double radians = angle * std::numbers::pi / 180;
  const double sin_a = std::abs(std::sin(radians)), cos_a = std::abs(std::cos(radians));
  const double width = image.cols, height = image.rows;
  // The rotated image's upright bounds, fitted back into the frame.
  const double scale_x = width / (height * sin_a + width * cos_a);
  const double scale_y = height / (height * cos_a + width * sin_a);
  const cv::Point2d centre(width / 2, height / 2);
  // Scales about the centre: the translation c*(1-s) keeps the centre point fixed.
  const cv::Matx33d fit(scale_x, 0, centre.x * (1 - scale_x), 0, scale_y, centre.y * (1 - scale_y),
                        0, 0, 1);
  // fit * rotation applies the rotation first and then the fit. The output keeps the input's size.
  return warp_with_boxes(image, fit * rotation_about(centre, angle), image.size(), warp_, outline_,
                         boxes);
}

}  // namespace orvane_data_processing::augment_transforms
