/*
 * Picks a crop rectangle whose share of the image area and whose aspect are drawn from set ranges.
 * It then hands that rectangle and the boxes to cut_and_resize, which gives the fixed-size result.
 * The constructor checks scale and ratio once and stores the ratio as natural logs. That way
 * draw_area draws the aspect evenly in log space, so 0.75 and 4/3 are equally likely.
 */
#include "augment_support/transforms/random_resized_crop.hpp"

#include <algorithm>
#include <cmath>

#include "augment_support/transforms/crop_and_resize.hpp"
#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& RandomResizedCrop::declaration() {
  static const Declaration declaration{
      "RandomResizedCrop",
      params_of({{"height", ParamKind::Any, nullptr, "height of the result in pixels (required)"},
                 {"width", ParamKind::Any, nullptr, "width of the result in pixels (required)"},
                 {"scale", ParamKind::Any, Json::array({0.08, 1.0}),
                  "range of the cropped share of the image area"},
                 {"ratio", ParamKind::Any, Json::array({0.75, 1.3333333333333333}),
                  "range of the crop's width / height"}},
                {interpolation_params()}, 1.0),
      "Crops a random share of the area at a random aspect and resizes it to height x width."};
  return declaration;
}

RandomResizedCrop::RandomResizedCrop(const Json& keywords) : Transform(declaration(), keywords) {
  size_ = read_crop_size(*this);
  scale_ = read_pair(param("scale"), "scale");
  require_ordered(scale_, "scale");
  // Scale is a share of the image area, so it must be above zero and at most one; a share above
  // one could never fit inside the image.
  if (!(scale_.low > 0 && scale_.high <= 1)) {
    throw ValueError("RandomResizedCrop: scale must lie in (0, 1]");
  }
  const Range ratio = read_pair(param("ratio"), "ratio");
  require_ordered(ratio, "ratio");
  // Only the low end needs checking, because the order check above makes the high end positive
  // too, and both ends go through std::log.
  if (!(ratio.low > 0)) throw ValueError("RandomResizedCrop: ratio must be positive");
  log_ratio_ = {std::log(ratio.low), std::log(ratio.high)};
  interpolation_ = read_resize_interpolation(*this);
}

// Ten tries at an area of drawn size and aspect that fits; else the whole
// image, cut down to the nearest allowed aspect.
cv::Rect RandomResizedCrop::draw_area(const cv::Size& image) const {
  const double area = static_cast<double>(image.area());
  for (int attempt = 0; attempt < 10; ++attempt) {
    const double target = area * draw_uniform(scale_);
    const double aspect = std::exp(draw_uniform(log_ratio_));
    // w * h equals target and w / h equals aspect; e.g. a 100x100 image, share 0.5 and aspect 2
    // give w = 100 and h = 50, which fits.
    const auto w = static_cast<int>(std::lround(std::sqrt(target * aspect)));
    const auto h = static_cast<int>(std::lround(std::sqrt(target / aspect)));
    if (w > 0 && h > 0 && w <= image.width && h <= image.height) {
      return random_placement(image, {w, h});
    }
  }
  const double aspect = static_cast<double>(image.width) / image.height;
  int w = image.width, h = image.height;
  // Fallback for an image too wide or too tall: a 400x100 image (aspect 4) against a 4/3 limit
  // keeps h = 100, gets w = 133 and is centred at x = 133.
  if (aspect < std::exp(log_ratio_.low)) {
    h = std::clamp(static_cast<int>(std::lround(w / std::exp(log_ratio_.low))), 1, image.height);
  } else if (aspect > std::exp(log_ratio_.high)) {
    w = std::clamp(static_cast<int>(std::lround(h * std::exp(log_ratio_.high))), 1, image.width);
  }
  return {(image.width - w) / 2, (image.height - h) / 2, w, h};
}

cv::Mat RandomResizedCrop::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  return cut_and_resize(image, draw_area(image.size()), size_, interpolation_, boxes);
}

}  // namespace orvane_data_processing::augment_transforms
