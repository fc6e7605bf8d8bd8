/*
 * Solarizes an RGB image. Each call draws a threshold and maps every 8-bit value through a table
 * built from a lambda that inverts values at or above it. Boxes are unchanged.
 */
#include "augment_support/transforms/solarize.hpp"

#include "augment_support/transforms/pixel_ops.hpp"
#include "augment_support/transforms/random_draws.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& Solarize::declaration() {
  static const Declaration declaration{
      "Solarize",
      {{"threshold", ParamKind::Any, 128,
        "values at or above it are inverted: a number or a range [low, high], 0 to 255"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Inverts every value at or above the threshold: v becomes 255 - v."};
  return declaration;
}

Solarize::Solarize(const Json& keywords) : Transform(declaration(), keywords) {
  threshold_ = read_ordered_range("threshold");
  require_within(threshold_, 0, 255, "threshold");
}

cv::Mat Solarize::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  // The threshold stays a double, so a drawn 127.4 inverts 128 and above and keeps 127; 200
  // becomes 55 and 100 stays 100.
  const double threshold = draw_uniform(threshold_);
  return map_values(image,
                    value_table([threshold](int v) { return v >= threshold ? 255 - v : v; }));
}

}  // namespace orvane_data_processing::augment_transforms
