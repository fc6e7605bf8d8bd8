/*
 * Applies value * alpha + beta, where alpha is one plus a drawn contrast and beta is a drawn
 * brightness times 255 or times the image mean. Without ensure_safe_range, a saturating convertTo
 * clips the results. With it, a 256-entry table maps the whole output span linearly back into [0,
 * 255].
 */
#include "augment_support/transforms/random_tone_adjust.hpp"

#include <algorithm>
#include <opencv2/core.hpp>

#include "augment_support/transforms/random_draws.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& RandomToneAdjust::declaration() {
  static const Declaration declaration{
      "RandomToneAdjust",
      {{"brightness_limit", ParamKind::Any, Json::array({-0.2, 0.2}), "brightness change range"},
       {"contrast_limit", ParamKind::Any, Json::array({-0.2, 0.2}),
        "contrast change range (added to 1)"},
       {"brightness_by_max", ParamKind::Any, true,
        "brightness relative to 255 (else to the image mean)"},
       {"ensure_safe_range", ParamKind::Any, false, "rescale so that no value is clipped"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Random brightness and contrast: value * (1 + contrast) + brightness * reference."};
  return declaration;
}

RandomToneAdjust::RandomToneAdjust(const Json& keywords) : Transform(declaration(), keywords) {
  brightness_ = read_ordered_limit("brightness_limit");
  contrast_ = read_ordered_limit("contrast_limit");
  by_max_ = read_bool(param("brightness_by_max"), "brightness_by_max");
  safe_range_ = read_bool(param("ensure_safe_range"), "ensure_safe_range");
}

cv::Mat RandomToneAdjust::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name(), true);
  const double alpha = 1.0 + draw_uniform(contrast_);
  double beta = draw_uniform(brightness_);
  // reshape(1) views the channels as one, so the mean is taken over every value of every channel
  // together.
  beta *= by_max_ ? 255.0 : cv::mean(image.reshape(1))[0];

  cv::Mat out;
  if (!safe_range_) {
    image.convertTo(out, CV_8U, alpha, beta);  // saturating, like the table below
    return out;
  }
  // The output range of the table; with ensure_safe_range it is squeezed
  // back into [0, 255] instead of clipping.
  double offset = 0, span = 255;
  if (safe_range_) {
    const double ends[] = {beta, 255 * alpha + beta};
    // Both ends of the line, together with 0 and 255, set the span, so it also holds for a
    // negative alpha; e.g. alpha 1.2 and beta 25.5 give [0, 331.5], and value 200 maps from 265.5
    // to 204 instead of clipping at 255.
    const double low = std::min({0.0, ends[0], ends[1]}),
                 high = std::max({255.0, ends[0], ends[1]});
    offset = low;
    span = high - low;
  }
  cv::Mat lut(1, 256, CV_8U);
  for (int v = 0; v < 256; ++v) {
    double value = v * alpha + beta;
    if (safe_range_) value = (value - offset) * 255.0 / span;
    lut.at<uchar>(0, v) = cv::saturate_cast<uchar>(value);
  }
  cv::LUT(image, lut, out);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
