#include "augment_support/transforms/zoom_blur.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// The image zoomed by `factor` about its centre: the central part of
// 1 / factor of the size, enlarged back to the full size.
void zoom_into(const cv::Mat& image, double factor, cv::Mat& out) {
  const int width = std::clamp(static_cast<int>(std::lround(image.cols / factor)), 1, image.cols);
  const int height = std::clamp(static_cast<int>(std::lround(image.rows / factor)), 1, image.rows);
  const cv::Rect centre((image.cols - width) / 2, (image.rows - height) / 2, width, height);
  cv::resize(image(centre), out, image.size(), 0, 0, cv::INTER_LINEAR);
}

}  // namespace

const Declaration& ZoomBlur::declaration() {
  static const Declaration declaration{
      "ZoomBlur",
      {{"max_factor", ParamKind::Any, Json::array({1.0, 1.31}),
        "range [low, high] of the largest zoom factor, at least 1, or x for [1, x]"},
       {"step_factor", ParamKind::Any, Json::array({0.01, 0.03}),
        "range of the step between zoom factors, above 0"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Zoom blur: the mean of the image zoomed about its centre by factors from 1 up to the "
      "largest, a step apart."};
  return declaration;
}

ZoomBlur::ZoomBlur(const Json& keywords) : Transform(declaration(), keywords) {
  max_factor_ = read_ordered_range("max_factor", 1.0);
  require_within(max_factor_, 1, 100, "max_factor");
  step_factor_ = read_ordered_range("step_factor");
  require_within(step_factor_, 1e-4, 100, "step_factor");
}

cv::Mat ZoomBlur::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const double largest = draw_uniform(max_factor_);
  const double step = draw_uniform(step_factor_);
  // The factors 1, 1 + step, ... below `largest`, with the image itself:
  // `levels` images to average.
  const int zooms = std::max(0, static_cast<int>(std::ceil((largest - 1) / step)));
  const int levels = zooms + 1;
  if (zooms == 0) return image.clone();
  // The mean of zooms by r^0 .. r^(2^k - 1) is k rounds of averaging the
  // running mean with itself zoomed by r^(2^i), since zooms compose by
  // multiplying their factors: one resize per doubling instead of one per
  // level. The ratio r spreads geometric levels over the same span.
  int rounds = 0;
  while ((1 << rounds) < levels) ++rounds;
  const double top = 1 + (zooms - 1) * step;
  const double ratio = std::pow(std::max(top, 1.0 + 1e-9), 1.0 / ((1 << rounds) - 1));
  cv::Mat mean = image.clone();
  thread_local cv::Mat zoomed;  // per-thread working copy
  double factor = ratio;
  for (int round = 0; round < rounds; ++round) {
    zoom_into(mean, factor, zoomed);
    cv::addWeighted(mean, 0.5, zoomed, 0.5, 0, mean);
    factor *= factor;
  }
  return mean;
}

}  // namespace orvane_data_processing::augment_transforms
