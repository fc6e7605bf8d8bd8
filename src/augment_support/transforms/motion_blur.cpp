/*
 * Builds a new motion-blur kernel on each call. It draws an odd size, an angle and a balance, then
 * draws a one-pixel line through the kernel's centre. It may move that line elsewhere inside the
 * kernel, scales it to sum to 1 and convolves the image with it. The constructor checks
 * blur_limit, keeps angle_range within [-360, 360] and keeps direction_range within [-1, 1].
 */
#include "augment_support/transforms/motion_blur.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& MotionBlur::declaration() {
  static const Declaration declaration{
      "MotionBlur",
      {{"blur_limit", ParamKind::Any, 7, "range [low, high] of the kernel size, or n for [3, n]"},
       {"allow_shifted", ParamKind::Boolean, true,
        "the line may sit off the kernel's centre (shifts the image slightly)"},
       {"angle_range", ParamKind::Any, Json::array({0, 360}),
        "range of the direction of motion in degrees"},
       {"direction_range", ParamKind::Any, Json::array({-1.0, 1.0}),
        "range of the balance of the line about the centre: -1 all behind, 0 even, 1 all "
        "ahead"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Motion blur: the mean along a straight line of random length, angle and balance."};
  return declaration;
}

MotionBlur::MotionBlur(const Json& keywords) : Transform(declaration(), keywords) {
  sizes_ = read_kernel_sizes(param("blur_limit"), "blur_limit", 3);
  hold("blur_limit", kernel_sizes_json(sizes_));
  allow_shifted_ = param("allow_shifted").get<bool>();
  angle_ = read_ordered_range("angle_range");
  require_within(angle_, -360, 360, "angle_range");
  direction_ = read_ordered_range("direction_range");
  require_within(direction_, -1, 1, "direction_range");
}

cv::Mat MotionBlur::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const int size = draw_odd_kernel_size(sizes_);
  const double angle = draw_uniform(angle_) * std::numbers::pi / 180.0;
  const double direction = draw_uniform(direction_);
  // `half` places the centre on the middle pixel; size 7 gives centre (3, 3).
  const double half = (size - 1) / 2.0;
  const cv::Point2d centre(half, half), step(std::cos(angle), std::sin(angle));
  // The balance shortens one side: direction -1 gives factors 1 behind and 0 ahead, so at angle 0
  // with size 7 the line runs from (0, 3) to (3, 3).
  const cv::Point2d behind = centre - step * (half * std::min(1.0, 1.0 - direction));
  const cv::Point2d ahead = centre + step * (half * std::min(1.0, 1.0 + direction));
  cv::Mat line(size, size, CV_8U, cv::Scalar::all(0));
  cv::line(line, cv::Point(cvRound(behind.x), cvRound(behind.y)),
           cv::Point(cvRound(ahead.x), cvRound(ahead.y)), cv::Scalar(1));

  cv::Mat kernel(size, size, CV_32F, cv::Scalar::all(0));
  // The bounding box of the non-zero pixels is the part of the line that was actually drawn.
  const cv::Rect drawn = cv::boundingRect(line);
  cv::Point offset(0, 0);
  if (allow_shifted_) {
    // Anywhere the line still fits inside the kernel.
    offset.x = static_cast<int>(draw_int(-drawn.x, size - drawn.br().x));
    offset.y = static_cast<int>(draw_int(-drawn.y, size - drawn.br().y));
  }
  cv::Mat target = kernel(drawn + offset);
  // Each line pixel gets weight 1 / count, so the kernel sums to 1 and the mean brightness is
  // kept.
  line(drawn).convertTo(target, CV_32F, 1.0 / cv::countNonZero(line));
  cv::Mat out;
  // A depth of -1 keeps the image's own depth.
  cv::filter2D(image, out, -1, kernel);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
