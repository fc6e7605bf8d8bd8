/*
 * Shifts hue, saturation and value by three amounts drawn once per call. All three shifts are
 * folded into one three-channel lookup table, which map_hsv_values applies to the image. Boxes are
 * left as they are.
 */
#include "augment_support/transforms/hue_saturation_value.hpp"

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/pixel_ops.hpp"
#include "augment_support/transforms/random_draws.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& HueSaturationValue::declaration() {
  static const Declaration declaration{
      "HueSaturationValue",
      {{"hue_shift_limit", ParamKind::Any, Json::array({-20, 20}),
        "hue shift range (OpenCV hue units, 0-179)"},
       {"sat_shift_limit", ParamKind::Any, Json::array({-30, 30}), "saturation shift range"},
       {"val_shift_limit", ParamKind::Any, Json::array({-20, 20}), "value shift range"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Shifts hue, saturation and value; a single number x stands for [-x, x]."};
  return declaration;
}

HueSaturationValue::HueSaturationValue(const Json& keywords) : Transform(declaration(), keywords) {
  // Hue is limited to ±180 because it wraps around 180, while saturation and value are limited to
  // ±255, their full span.
  const struct {
    const char* name;
    Range* range;
    double bound;
  } limits[] = {{"hue_shift_limit", &hue_, 180},
                {"sat_shift_limit", &sat_, 255},
                {"val_shift_limit", &val_, 255}};
  for (const auto& limit : limits) {
    *limit.range = read_ordered_limit(limit.name);
    require_within(*limit.range, -limit.bound, limit.bound, limit.name);
  }
}

cv::Mat HueSaturationValue::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const double hue_shift = draw_uniform(hue_);
  const double sat_shift = draw_uniform(sat_);
  const double val_shift = draw_uniform(val_);

  // One three-channel table: hue wraps around 180, saturation and value clip.
  cv::Mat lut(1, 256, CV_8UC3);
  for (int v = 0; v < 256; ++v) {
    // The second fmod and the added 180 bring negative results back into 0..179. For example, v =
    // 5 with a shift of -20 gives fmod(-15, 180) = -15, then 165.
    const double hue = std::fmod(std::fmod(v + hue_shift, 180.0) + 180.0, 180.0);
    auto clip = [](double x) { return static_cast<uchar>(std::clamp(x, 0.0, 255.0)); };
    lut.at<cv::Vec3b>(0, v) =
        cv::Vec3b(static_cast<uchar>(hue), clip(v + sat_shift), clip(v + val_shift));
  }
  // Each channel is mapped through its own column of the table.
  return map_hsv_values(image, lut);
}

}  // namespace orvane_data_processing::augment_transforms
