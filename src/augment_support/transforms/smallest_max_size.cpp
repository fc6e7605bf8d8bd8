/*
 * Resizes an RGB image, keeping its aspect, so that the shorter side matches a length drawn per
 * call from the configured list. The boxes go to resize so that they follow the image.
 */
#include "augment_support/transforms/smallest_max_size.hpp"

#include <algorithm>

#include "augment_support/transforms/crop_and_resize.hpp"
#include "augment_support/transforms/random_draws.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& SmallestMaxSize::declaration() {
  static const Declaration declaration{
      "SmallestMaxSize",
      params_of({{"max_size", ParamKind::Any, 1024,
                  "length of the shorter side, or a list to draw one from"}},
                {interpolation_params()}, 1.0),
      "Scales the image, keeping its aspect, so that its shorter side is max_size long."};
  return declaration;
}

SmallestMaxSize::SmallestMaxSize(const Json& keywords) : Transform(declaration(), keywords) {
  max_sizes_ = read_side_choices(*this, "max_size");
  interpolation_ = read_resize_interpolation(*this);
}

cv::Mat SmallestMaxSize::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  // The factor is the drawn length over the shorter side; 800x600 with max_size 300 scales by 0.5,
  // giving 400x300.
  const int side = std::min(image.cols, image.rows);
  return resize(image,
                scaled_size(image.size(), static_cast<double>(draw_choice(max_sizes_)) / side),
                interpolation_, boxes);
}

}  // namespace orvane_data_processing::augment_transforms
