/*
 * Draws a crop height from min_max_height, works out the width from the fixed w2h_ratio, places
 * the rectangle at random and resizes it to the set size, passing the boxes along. The constructor
 * checks the height range, the output size and the ratio once. apply caps both sides at the image,
 * so the crop always fits.
 */
#include "augment_support/transforms/random_sized_crop.hpp"

#include <algorithm>
#include <cmath>

#include "augment_support/transforms/crop_and_resize.hpp"
#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& RandomSizedCrop::declaration() {
  static const Declaration declaration{
      "RandomSizedCrop",
      params_of({{"min_max_height", ParamKind::Any, nullptr,
                  "range [low, high] of the crop height in pixels (required)"},
                 {"height", ParamKind::Any, nullptr, "height of the result in pixels (required)"},
                 {"width", ParamKind::Any, nullptr, "width of the result in pixels (required)"},
                 {"w2h_ratio", ParamKind::Any, 1.0, "width / height of the crop"}},
                {interpolation_params()}, 1.0),
      "Crops an area of drawn height (at most the image's) and resizes it to height x width."};
  return declaration;
}

RandomSizedCrop::RandomSizedCrop(const Json& keywords) : Transform(declaration(), keywords) {
  const Json& heights = param("min_max_height");
  if (heights.is_null()) {
    throw TypeError("RandomSizedCrop() missing required argument: 'min_max_height'");
  }
  if (!heights.is_array() || heights.size() != 2) {
    throw_argument_type_error("min_max_height", "a list of two integers", heights);
  }
  min_height_ = read_int(heights[0], "min_max_height");
  max_height_ = read_int(heights[1], "min_max_height");
  // Heights must be at least one pixel; the high end has no upper bound, because apply caps the
  // drawn height at the image height.
  if (min_height_ < 1 || min_height_ > max_height_) {
    throw ValueError(
        "RandomSizedCrop: min_max_height must be [low, high] with 1 <= low <= high, got " +
        to_text(heights));
  }
  size_ = read_crop_size(*this);
  w2h_ratio_ = read_number(param("w2h_ratio"), "w2h_ratio");
  if (!(w2h_ratio_ > 0 && w2h_ratio_ < 1000)) {
    throw ValueError("RandomSizedCrop: w2h_ratio must be positive, got " +
                     to_text(param("w2h_ratio")));
  }
  interpolation_ = read_resize_interpolation(*this);
}

cv::Mat RandomSizedCrop::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  // A crop drawn larger than the image takes the whole side instead.
  const int h =
      static_cast<int>(std::min<long long>(draw_int(min_height_, max_height_), image.rows));
  // The width truncates h * ratio and is clamped to [1, cols], so the aspect is lost when it
  // overflows: with 300 rows and 200 cols, a draw of 350 becomes h = 300, and ratio 1 gives w =
  // 300, clamped to 200.
  const int w = std::clamp(static_cast<int>(h * w2h_ratio_), 1, image.cols);
  return cut_and_resize(image, random_placement(image.size(), {w, h}), size_, interpolation_,
                        boxes);
}

}  // namespace orvane_data_processing::augment_transforms
