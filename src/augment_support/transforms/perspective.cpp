/*
 * Builds a random perspective matrix from four jittered image corners and warps the image and its
 * boxes with it. The constructor makes scale an ordered range within 0 to 1. apply draws one
 * spread, moves each corner inward by a folded normal amount and maps the quadrilateral onto an
 * upright rectangle. It can then enlarge the frame to hold the whole warped image, scale back to
 * the input size, or both, before passing the matrix to warp_with_boxes.
 */
#include "augment_support/transforms/perspective.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/warping.hpp"
#include "core/random.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// How far a corner moves inward, as a fraction of the side: |N(0, sigma)|,
// folded back below 0.32 so opposite corners never cross.
double corner_shift(double sigma) {
  // A draw of -0.4 becomes 0.4, then folds to 0.08. Each shift stays below 0.32, so opposite
  // corners remain more than 0.36 of the side apart.
  return std::fmod(std::abs(random_source().normal(0, sigma)), 0.32);
}

}  // namespace

const Declaration& Perspective::declaration() {
  static const Declaration declaration{
      "Perspective",
      {{"scale", ParamKind::Any, Json::array({0.05, 0.1}),
        "range of the spread of the corner moves, a fraction of the side; x stands for [0, x]"},
       {"keep_size", ParamKind::Boolean, true, "resize the result back to the input size"},
       {"fit_output", ParamKind::Boolean, false, "grow the frame to hold the whole warped image"},
       interpolation_param(),
       mask_interpolation_param(),
       border_mode_param(),
       fill_param(),
       fill_mask_param(),
       probability_param()},
      "Random four-point perspective warp."};
  return declaration;
}

Perspective::Perspective(const Json& keywords) : Transform(declaration(), keywords) {
  const Json& scale = param("scale");
  // A bare number x becomes [0, x], and that list is held in place of the given value.
  if (scale.is_number() && !scale.is_boolean()) {
    scale_ = {0, read_number(scale, "scale")};
    hold("scale", range_json(0, scale));
  } else {
    scale_ = read_pair(scale, "scale");
  }
  require_ordered(scale_, "scale");
  require_within(scale_, 0, 1, "scale");
  keep_size_ = param("keep_size").get<bool>();
  fit_output_ = param("fit_output").get<bool>();
  warp_ = read_warp_settings(params());
}

cv::Mat Perspective::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  const double width = image.cols, height = image.rows;
  const double sigma = draw_uniform(scale_);
  std::vector<cv::Point2f> corners;
  const double signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};  // tl, tr, br, bl inward
  const double origin[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    // Each coordinate takes its own draw, so a corner moves by different fractions along x and y,
    // both towards the interior.
    const double x = origin[i][0] + signs[i][0] * corner_shift(sigma);
    const double y = origin[i][1] + signs[i][1] * corner_shift(sigma);
    corners.emplace_back(static_cast<float>(x * width), static_cast<float>(y * height));
  }
  // The quadrilateral becomes an upright rectangle as wide and tall as its
  // longest opposite sides.
  const auto length = [](cv::Point2f a, cv::Point2f b) { return std::hypot(a.x - b.x, a.y - b.y); };
  double out_width = std::max(length(corners[0], corners[1]), length(corners[3], corners[2]));
  double out_height = std::max(length(corners[0], corners[3]), length(corners[1], corners[2]));
  // Rounding with a floor of 1 keeps the target rectangle at least one pixel in each direction.
  out_width = std::max(1.0, std::round(out_width));
  out_height = std::max(1.0, std::round(out_height));
  const std::vector<cv::Point2f> rectangle = {
      {0, 0},
      {static_cast<float>(out_width), 0},
      {static_cast<float>(out_width), static_cast<float>(out_height)},
      {0, static_cast<float>(out_height)}};
  cv::Matx33d matrix = cv::getPerspectiveTransform(corners, rectangle);
  if (fit_output_) {
    const Box bounds = warped_bounds(matrix, {0, 0, width, height});
    // A leading translation by minus the warped minimum moves the whole warped input into positive
    // coordinates. The 1e-6 keeps an extent a hair above a whole number from adding a pixel.
    matrix = cv::Matx33d(1, 0, -bounds.x_min, 0, 1, -bounds.y_min, 0, 0, 1) * matrix;
    out_width = std::max(1.0, std::ceil(bounds.x_max - bounds.x_min - 1e-6));
    out_height = std::max(1.0, std::ceil(bounds.y_max - bounds.y_min - 1e-6));
  }
  cv::Size size(static_cast<int>(out_width), static_cast<int>(out_height));
  if (keep_size_) {
    // Scaling by input over output maps the frame back to the input size: a 90-wide result from a
    // 100-wide image has x scaled by 100/90.
    matrix = cv::Matx33d(width / out_width, 0, 0, 0, height / out_height, 0, 0, 0, 1) * matrix;
    size = image.size();
  }
  return warp_with_boxes(image, matrix, size, warp_, BoxOutline::Corners, boxes);
}

}  // namespace orvane_data_processing::augment_transforms
