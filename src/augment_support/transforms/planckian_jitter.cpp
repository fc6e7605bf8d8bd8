/*
 * Re-lights an RGB image by scaling its three channels with gains that model how a white lit at a
 * drawn colour temperature differs from one lit at 6500 K. The constructor reads the mode,
 * sampling method and factor once and fixes the temperature range. apply draws a kelvin value and
 * turns it and 6500 K into chromaticities on the same locus (black body or daylight). It converts
 * both to linear RGB whites and maps the image through a per-channel table of their normalised
 * ratios. Boxes are not touched.
 */
#include "augment_support/transforms/planckian_jitter.hpp"

#include <algorithm>
#include <cmath>

#include "augment_support/transforms/pixel_ops.hpp"
#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// The temperature at which the image is taken to be lit already.
constexpr double kNeutralKelvin = 6500;
// Where the chromaticity formulas below hold.
constexpr double kBlackBodyRange[2] = {1667, 25000};
// Explicit temperature_limit values are checked against one of these two ranges; the defaults of
// 3000 or 4000 to 15000 K already lie inside them.
constexpr double kDaylightRange[2] = {4000, 25000};

// CIE 1931 chromaticity of a black body (Kim et al.'s cubic fit of the
// Planckian locus).
cv::Vec2d black_body_chromaticity(double t) {
  const double t2 = t * t, t3 = t2 * t;
  // The x fit changes at 4000 K and the y fit at 2222 and 4000 K, so each temperature band uses
  // its own coefficients.
  const double x = t <= 4000 ? -0.2661239e9 / t3 - 0.2343589e6 / t2 + 0.8776956e3 / t + 0.179910
                             : -3.0258469e9 / t3 + 2.1070379e6 / t2 + 0.2226347e3 / t + 0.240390;
  const double x2 = x * x, x3 = x2 * x;
  double y = 0;
  if (t <= 2222) {
    y = -1.1063814 * x3 - 1.34811020 * x2 + 2.18555832 * x - 0.20219683;
  } else if (t <= 4000) {
    y = -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867;
  } else {
    y = 3.0817580 * x3 - 5.87338670 * x2 + 3.75112997 * x - 0.37001483;
  }
  return {x, y};
}

// CIE 1931 chromaticity of the CIE daylight illuminant (D series).
cv::Vec2d daylight_chromaticity(double t) {
  const double t2 = t * t, t3 = t2 * t;
  const double x = t <= 7000 ? -4.6070e9 / t3 + 2.9678e6 / t2 + 0.09911e3 / t + 0.244063
                             : -2.0064e9 / t3 + 1.9018e6 / t2 + 0.24748e3 / t + 0.237040;
  // One quadratic gives y from x at every temperature; only the x fit changes, at 7000 K.
  return {x, -3.0 * x * x + 2.87 * x - 0.275};
}

// Linear sRGB of the white of chromaticity (x, y), at luminance 1.
cv::Vec3d linear_rgb(const cv::Vec2d& xy) {
  // Chromaticity is turned into XYZ with Y fixed at 1, so every white has the same luminance
  // before conversion.
  const cv::Vec3d xyz(xy[0] / xy[1], 1.0, (1.0 - xy[0] - xy[1]) / xy[1]);
  const cv::Matx33d to_rgb(3.2406, -1.5372, -0.4986,  //
                           -0.9689, 1.8758, 0.0415,   //
                           0.0557, -0.2040, 1.0570);
  const cv::Vec3d rgb = to_rgb * xyz;
  // Each channel is held at 1e-6 or more, so the ratios taken in apply never divide by zero or
  // turn negative.
  return {std::max(rgb[0], 1e-6), std::max(rgb[1], 1e-6), std::max(rgb[2], 1e-6)};
}

}  // namespace

const Declaration& PlanckianJitter::declaration() {
  static const Declaration declaration{
      "PlanckianJitter",
      {{"mode", ParamKind::Text, "blackbody",
        "'blackbody' (a black body radiator) or 'cied' (CIE daylight)"},
       {"temperature_limit", ParamKind::Any, nullptr,
        "range [low, high] of the colour temperature in kelvin; null for [3000, 15000] "
        "(blackbody) or [4000, 15000] (cied)"},
       {"sampling_method", ParamKind::Text, "uniform",
        "'uniform' over the range or 'gaussian' around 6500 K"},
       {"factor", ParamKind::Double, 1.0,
        "strength of the change, 0 (none) to 1 (the full illuminant)"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Scales the colour channels as a white lit by an illuminant of a random colour "
      "temperature would appear, relative to 6500 K."};
  return declaration;
}

PlanckianJitter::PlanckianJitter(const Json& keywords) : Transform(declaration(), keywords) {
  // read_choice gives the index of the matched option, so index 1 selects 'cied' here and
  // 'gaussian' below.
  daylight_ = read_choice(param("mode"), "mode", {"blackbody", "cied"}) == 1;
  gaussian_ =
      read_choice(param("sampling_method"), "sampling_method", {"uniform", "gaussian"}) == 1;
  factor_ = param("factor").get<double>();
  require_within(factor_, 0, 1, "factor");
  if (param("temperature_limit").is_null()) {
    temperature_ = {daylight_ ? 4000.0 : 3000.0, 15000.0};
  } else {
    temperature_ = read_ordered_range("temperature_limit");
    const double* valid = daylight_ ? kDaylightRange : kBlackBodyRange;
    require_within(temperature_, valid[0], valid[1], "temperature_limit");
  }
}

cv::Mat PlanckianJitter::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  double kelvin = 0;
  if (gaussian_) {
    // Six standard deviations span the range; draws past it are held at its ends.
    const double centre = std::clamp(kNeutralKelvin, temperature_.low, temperature_.high);
    const double spread = (temperature_.high - temperature_.low) / 6.0;
    // With the default blackbody range [3000, 15000], the centre is 6500 and the spread 2000. With
    // [8000, 15000], the centre clamps to 8000 and the spread is about 1167.
    kelvin =
        std::clamp(random_source().normal(centre, spread), temperature_.low, temperature_.high);
  } else {
    kelvin = draw_uniform(temperature_);
  }
  const auto white = [this](double t) {
    return linear_rgb(daylight_ ? daylight_chromaticity(t) : black_body_chromaticity(t));
  };
  // Both whites come from the same locus, so a draw of exactly 6500 K makes lit equal neutral and
  // every gain 1.
  const cv::Vec3d lit = white(kelvin), neutral = white(kNeutralKelvin);
  // Relative to the neutral white, with green kept: brightness stays.
  const double green = lit[1] / neutral[1];
  double gains[3];
  // Green's gain is always 1, since its ratio divided by green is 1. Factor 0.5 with a red ratio
  // of 1.2 gives a red gain of 1.1.
  for (int c = 0; c < 3; ++c) gains[c] = 1.0 + factor_ * (lit[c] / neutral[c] / green - 1.0);
  // The table rounds and saturates v * gain, so a gain above 1 clips bright values at 255.
  return map_values(image, channel_value_table(3, [&gains](int c, int v) { return v * gains[c]; }));
}

}  // namespace orvane_data_processing::augment_transforms
