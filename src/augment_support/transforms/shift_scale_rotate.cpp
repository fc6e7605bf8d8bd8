/*
 * Builds one random affine map per call from an angle, a scale of 1 plus a drawn offset, and
 * separate x and y shifts drawn from the same range. The map is a rotation and scaling about the
 * image centre followed by a translation. warp_with_boxes then warps the image into a frame of the
 * same size and moves the boxes with it, using the warp settings and box outline read in the
 * constructor.
 */
#include "augment_support/transforms/shift_scale_rotate.hpp"

#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/warping.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& ShiftScaleRotate::declaration() {
  static const Declaration declaration{
      "ShiftScaleRotate",
      {{"shift_limit", ParamKind::Any, Json::array({-0.0625, 0.0625}),
        "shift range as a fraction of each side"},
       {"scale_limit", ParamKind::Any, Json::array({-0.1, 0.1}), "scale range added to 1"},
       {"rotate_limit", ParamKind::Any, Json::array({-45, 45}), "rotation range in degrees"},
       interpolation_param(),
       border_mode_param(cv::BORDER_REFLECT_101),
       rotate_method_param(),
       mask_interpolation_param(),
       fill_param(),
       fill_mask_param(),
       probability_param()},
      "Random affine shift, scale and rotation about the image centre."};
  return declaration;
}

ShiftScaleRotate::ShiftScaleRotate(const Json& keywords) : Transform(declaration(), keywords) {
  shift_ = read_ordered_limit("shift_limit");
  scale_ = read_ordered_limit("scale_limit");
  // An offset of -1 or less would make the scale 1 + offset zero or negative.
  if (scale_.low <= -1) throw ValueError("scale_limit must stay above -1 (a positive scale)");
  rotate_ = read_ordered_limit("rotate_limit");
  warp_ = read_warp_settings(params());
  outline_ = read_box_outline(param("rotate_method"), "rotate_method");
}

cv::Mat ShiftScaleRotate::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  const double angle = draw_uniform(rotate_);
  const double scale = 1.0 + draw_uniform(scale_);
  const double dx = draw_uniform(shift_);
  const double dy = draw_uniform(shift_);
  cv::Matx33d matrix = rotation_about({image.cols / 2.0, image.rows / 2.0}, angle, scale);
  // Shifts are fractions of each side; dx 0.05 on a 640-wide image moves it 32 pixels.
  matrix(0, 2) += dx * image.cols;
  matrix(1, 2) += dy * image.rows;
  return warp_with_boxes(image, matrix, image.size(), warp_, outline_, boxes);
}

}  // namespace orvane_data_processing::augment_transforms
