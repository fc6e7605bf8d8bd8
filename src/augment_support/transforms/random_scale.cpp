/*
 * Resizes the image by a factor of one plus a value drawn from scale_limit. The new size comes
 * from scaled_size, and resize scales the boxes with the image.
 */
#include "augment_support/transforms/random_scale.hpp"

#include "augment_support/transforms/crop_and_resize.hpp"
#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& RandomScale::declaration() {
  static const Declaration declaration{
      "RandomScale",
      params_of({{"scale_limit", ParamKind::Any, Json::array({-0.1, 0.1}),
                  "range added to 1 to give the scale factor (x stands for [-x, x])"}},
                {interpolation_params()}, 0.5),
      "Resizes the image by a factor drawn from 1 + scale_limit."};
  return declaration;
}

RandomScale::RandomScale(const Json& keywords) : Transform(declaration(), keywords) {
  scale_ = read_ordered_limit("scale_limit");
  // The smallest factor is 1 + low, so a low end of -1 or below could give a zero or negative
  // size; the default [-0.1, 0.1] gives factors from 0.9 to 1.1.
  if (scale_.low <= -1) throw ValueError("scale_limit must stay above -1 (a positive scale)");
  interpolation_ = read_resize_interpolation(*this);
}

cv::Mat RandomScale::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  const double factor = 1.0 + draw_uniform(scale_);
  return resize(image, scaled_size(image.size(), factor), interpolation_, boxes);
}

}  // namespace orvane_data_processing::augment_transforms
