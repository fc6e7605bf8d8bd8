/*
 * Builds a table from a cubic Bezier curve with end points 0 and 1 and two inner control heights
 * drawn from normals around 0.25 and 0.75, then maps the image through that table. With
 * per_channel, each channel draws its own pair of heights.
 */
#include "augment_support/transforms/random_tone_curve.hpp"

#include <algorithm>

#include "augment_support/transforms/pixel_ops.hpp"
#include "core/random.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& RandomToneCurve::declaration() {
  static const Declaration declaration{
      "RandomToneCurve",
      {{"scale", ParamKind::Double, 0.1,
        "standard deviation of the two inner control points of the curve, 0 to 1"},
       {"per_channel", ParamKind::Boolean, false, "a curve of its own for every channel"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "A cubic Bezier tone curve from (0, 0) to (1, 1) whose inner points move at random "
      "around 0.25 and 0.75."};
  return declaration;
}

RandomToneCurve::RandomToneCurve(const Json& keywords) : Transform(declaration(), keywords) {
  scale_ = param("scale").get<double>();
  require_within(scale_, 0, 1, "scale");
  per_channel_ = param("per_channel").get<bool>();
}

cv::Mat RandomToneCurve::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  double lows[3], highs[3];
  // Without per_channel only slot 0 is filled, and the lambda then reads slot 0 for every channel.
  for (int c = 0; c < (per_channel_ ? 3 : 1); ++c) {
    lows[c] = std::clamp(random_source().normal(0.25, scale_), 0.0, 1.0);
    highs[c] = std::clamp(random_source().normal(0.75, scale_), 0.0, 1.0);
  }
  const bool shared = !per_channel_;
  return map_values(image, channel_value_table(3, [&](int c, int v) {
                      const int k = shared ? 0 : c;
                      const double t = v / 255.0, u = 1.0 - t;
                      // Gives the Bezier height at t = v / 255; with scale 0 the controls stay at
                      // 0.25 and 0.75, so v = 51 (t = 0.2) maps to about 44.9, a mild S curve.
                      return 255.0 *
                             (3 * u * u * t * lows[k] + 3 * u * t * t * highs[k] + t * t * t);
                    }));
}

}  // namespace orvane_data_processing::augment_transforms
