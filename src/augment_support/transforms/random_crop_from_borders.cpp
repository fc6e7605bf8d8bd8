/*
 * Cuts a random number of pixels off each side of the image. The constructor reads four shares and
 * rejects pairs that sum above 1. apply draws one kept span per axis with kept_span and cuts that
 * rectangle, passing the boxes to cut. Each side's cut is drawn independently from the
 * process-wide random source.
 */
#include "augment_support/transforms/random_crop_from_borders.hpp"

#include <algorithm>

#include "augment_support/transforms/crop_and_resize.hpp"
#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/warp_settings.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// The kept span [start, end) of a side of `length` pixels: start drawn up to
// `before` of the side, end from `after` of it before the far edge, at
// least one pixel kept.
std::pair<int, int> kept_span(int length, double before, double after) {
  // The share is truncated: with length 100 and before 0.1, up to 10 pixels may be cut from the
  // start.
  const auto cut_before = static_cast<long long>(before * length);
  // Clamping to length - 1 keeps start inside the side even when before is 1.
  const int start = static_cast<int>(std::min<long long>(draw_int(0, cut_before), length - 1));
  // With after 0.1 and length 100, end is drawn from at least 90. start + 1 wins when the start
  // cut already reaches past that point, so the span never becomes empty.
  const int end_low = std::max(start + 1, static_cast<int>((1.0 - after) * length));
  // draw_int includes both ends, so end may equal length, leaving the far side uncut.
  return {start, static_cast<int>(draw_int(end_low, length))};
}

}  // namespace

const Declaration& RandomCropFromBorders::declaration() {
  static const Declaration declaration{
      "RandomCropFromBorders",
      {{"crop_left", ParamKind::Any, 0.1, "largest share of the width cut from the left, 0 to 1"},
       {"crop_right", ParamKind::Any, 0.1, "largest share of the width cut from the right"},
       {"crop_top", ParamKind::Any, 0.1, "largest share of the height cut from the top"},
       {"crop_bottom", ParamKind::Any, 0.1, "largest share of the height cut from the bottom"},
       probability_param(1.0)},
      "Cuts a random amount off each side, at most the given share of the image."};
  return declaration;
}

RandomCropFromBorders::RandomCropFromBorders(const Json& keywords)
    : Transform(declaration(), keywords) {
  left_ = read_share(*this, "crop_left");
  right_ = read_share(*this, "crop_right");
  top_ = read_share(*this, "crop_top");
  bottom_ = read_share(*this, "crop_bottom");
  // Checked once here, so apply never sees a pair of shares that together exceed the whole side.
  if (left_ + right_ > 1.0 || top_ + bottom_ > 1.0) {
    throw ValueError(
        "RandomCropFromBorders: crop_left + crop_right and crop_top + crop_bottom must not "
        "exceed 1");
  }
}

cv::Mat RandomCropFromBorders::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  const auto [x_min, x_max] = kept_span(image.cols, left_, right_);
  const auto [y_min, y_max] = kept_span(image.rows, top_, bottom_);
  // The spans are half-open, so their differences are the kept width and height, each at least 1.
  return cut(image, cv::Rect(x_min, y_min, x_max - x_min, y_max - y_min), boxes);
}

}  // namespace orvane_data_processing::augment_transforms
