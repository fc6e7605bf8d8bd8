/*
 * Cuts a fixed-size window that holds one box picked at random. The box is first shrunk by
 * erosion_factor, so the window may cut into it. apply passes the image and boxes through
 * fit_for_crop and uses its result from then on. The window is placed on each axis with
 * start_holding, and cut trims the image and boxes to it. With no boxes, the window goes anywhere.
 */
#include "augment_support/transforms/at_least_one_bbox_random_crop.hpp"

#include <algorithm>
#include <cmath>

#include "augment_support/transforms/crop_and_resize.hpp"
#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// The start of a crop of `crop` pixels on a side of `length` that holds the
// span [low, high] (or lies inside it when the span is the longer).
int start_holding(double low, double high, int crop, int length) {
  // first and last bound the starts that hold the span. For low 40, high 60, crop 100: first = -40
  // and last = 40, clamped to [0, limit]. For a span wider than the crop, low 0, high 300: starts
  // 0 to 200 keep the window inside the span.
  const double first = std::min(low, high - crop), last = std::max(low, high - crop);
  const int limit = length - crop;
  const int from = std::clamp(static_cast<int>(std::ceil(first)), 0, limit);
  const int to = std::clamp(static_cast<int>(std::floor(last)), 0, limit);
  return static_cast<int>(draw_int(from, to));  // either order: a span under a pixel wide
}

}  // namespace

const Declaration& AtLeastOneBBoxRandomCrop::declaration() {
  static const Declaration declaration{
      "AtLeastOneBBoxRandomCrop",
      {{"height", ParamKind::Any, nullptr, "height of the crop in pixels (required)"},
       {"width", ParamKind::Any, nullptr, "width of the crop in pixels (required)"},
       {"erosion_factor", ParamKind::Any, 0.0,
        "share of the chosen box, 0 to 1, that the crop may cut away"},
       probability_param(1.0)},
      "Cuts height x width out of the image around one box drawn from those it carries."};
  return declaration;
}

AtLeastOneBBoxRandomCrop::AtLeastOneBBoxRandomCrop(const Json& keywords)
    : Transform(declaration(), keywords) {
  size_ = read_crop_size(*this);
  erosion_factor_ = read_share(*this, "erosion_factor");
}

cv::Mat AtLeastOneBBoxRandomCrop::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  const cv::Mat source = fit_for_crop(image, size_, PadSettings{}, class_name(), boxes);
  if (boxes.empty()) return cut(source, random_placement(source.size(), size_), boxes);
  // Erosion shrinks only the chosen target, so the other boxes may end up partly or wholly outside
  // the window.
  const Box target = eroded(draw_choice(boxes), erosion_factor_);
  const int x = start_holding(target.x_min, target.x_max, size_.width, source.cols);
  const int y = start_holding(target.y_min, target.y_max, size_.height, source.rows);
  return cut(source, cv::Rect(x, y, size_.width, size_.height), boxes);
}

}  // namespace orvane_data_processing::augment_transforms
