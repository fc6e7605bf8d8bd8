#include "augment_support/transforms/spatter.hpp"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/pixel_ops.hpp"
#include "augment_support/transforms/quantile_noise.hpp"
#include "augment_support/transforms/random_draws.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

const cv::Scalar kRainColour(238, 238, 175);
const cv::Scalar kMudColour(20, 42, 63);

// Light and shade on the rain drops: the distance to the nearest drop
// outline (up to `reach` pixels), equalised and embossed. The outlines are
// where the layer turns wet, found as a morphological gradient: the layer
// is zero outside the drops, so this is the edge an edge detector would
// find there, for a fraction of its cost.
const cv::Mat& drop_shading(const cv::Mat& liquid, double reach) {
  thread_local cv::Mat layer, distance, shading;  // per-thread working copies
  cv::compare(liquid, 0, layer, cv::CMP_GT);
  cv::morphologyEx(layer, layer, cv::MORPH_GRADIENT, cv::Mat());
  cv::bitwise_not(layer, layer);
  cv::distanceTransform(layer, distance, cv::DIST_L2, cv::DIST_MASK_3);
  cv::threshold(distance, distance, reach, reach, cv::THRESH_TRUNC);
  cv::blur(distance, distance, cv::Size(3, 3));
  distance.convertTo(shading, CV_8U, 20.0 / reach);
  cv::equalizeHist(shading, shading);
  const cv::Matx33f emboss(-2, -1, 0,  //
                           -1, 1, 1,   //
                           0, 1, 2);
  cv::filter2D(shading, shading, CV_8U, emboss);
  cv::blur(shading, shading, cv::Size(3, 3));
  shading.convertTo(distance, CV_32F);
  return distance;
}

}  // namespace

const Declaration& Spatter::declaration() {
  static const Declaration declaration{
      "Spatter",
      {{"mean", ParamKind::Any, 0.65, "mean of the liquid layer's noise, or a range"},
       {"std", ParamKind::Any, 0.3, "standard deviation of that noise, or a range"},
       {"gauss_sigma", ParamKind::Any, 2, "blur of the noise in pixels, or a range"},
       {"cutout_threshold", ParamKind::Any, 0.68,
        "level below which the liquid layer is dry, 0 to 1, or a range"},
       {"intensity", ParamKind::Any, 0.6, "strength of the spatter, 0 to 1, or a range"},
       {"mode", ParamKind::Text, "rain", "'rain' (light drops) or 'mud' (dark splashes)"},
       {"color", ParamKind::Any, nullptr,
        "RGB colour of the spatter; null for (238, 238, 175) rain or (20, 42, 63) mud"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Rain drops or mud on the lens, shaped by smoothed noise above a threshold."};
  return declaration;
}

Spatter::Spatter(const Json& keywords) : Transform(declaration(), keywords) {
  mean_ = read_ordered_range("mean");
  require_within(mean_, -10, 10, "mean");
  std_ = read_ordered_range("std");
  require_within(std_, 0, 10, "std");
  sigma_ = read_ordered_range("gauss_sigma");
  require_within(sigma_, 1e-3, 100, "gauss_sigma");
  cutout_ = read_ordered_range("cutout_threshold");
  require_within(cutout_, 0, 1, "cutout_threshold");
  intensity_ = read_ordered_range("intensity");
  require_within(intensity_, 0, 1, "intensity");
  mud_ = read_choice(param("mode"), "mode", {"rain", "mud"}) == 1;
  const Json& colour = param("color");
  colour_ = colour.is_null() ? (mud_ ? kMudColour : kRainColour) : read_colour(colour, "color");
}

cv::Mat Spatter::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const double mean = draw_uniform(mean_), spread = draw_uniform(std_);
  const double sigma = draw_uniform(sigma_), cutout = draw_uniform(cutout_);
  const double intensity = draw_uniform(intensity_);
  // The spatter is worked out at half size (its shapes are smooth) and
  // enlarged: the blur, the edges and the distance transform cost a quarter.
  // Noise blurred by sigma / 2 at half size varies twice as much as noise
  // blurred by sigma at full size, so its deviation is halved.
  const int shrink = std::min(image.cols, image.rows) >= 64 ? 2 : 1;
  const cv::Size small((image.cols + shrink - 1) / shrink, (image.rows + shrink - 1) / shrink);
  cv::RNG rng = bulk_generator();
  const QuantileTable* normal[] = {&standard_normal_quantiles()};
  // Per-thread working copies: fresh image-sized buffers cost page faults.
  thread_local cv::Mat noise, liquid, coverage, enlarged;
  draw_from_quantiles(small, 1, quantile_lut(normal, 1, spread, 0.0, CV_32F), rng, noise);
  cv::GaussianBlur(noise, liquid, cv::Size(0, 0), sigma / shrink);
  liquid.convertTo(liquid, CV_32F, 1.0 / shrink, mean);
  cv::threshold(liquid, liquid, cutout, 0, cv::THRESH_TOZERO);

  // coverage: 0 (dry) to 1 (full colour)
  double gain = 0;
  if (mud_) {
    cv::compare(liquid, cutout, noise, cv::CMP_GT);
    noise.convertTo(noise, CV_32F, 1.0 / 255);
    cv::GaussianBlur(noise, coverage, cv::Size(0, 0), sigma / shrink);
    cv::threshold(coverage, coverage, 1.2 * cutout, 0, cv::THRESH_TOZERO);
    gain = -intensity;  // v * (1 - m * intensity) + colour * m * intensity
  } else {
    cv::multiply(liquid, drop_shading(liquid, 20.0 / shrink), coverage);
    double high = 0;
    cv::minMaxLoc(coverage, nullptr, &high);
    if (high > 0) coverage *= 1.0 / high;
  }
  cv::resize(coverage, enlarged, image.size(), 0, 0, cv::INTER_LINEAR);
  return modulate_by_field(image, enlarged, gain, colour_ * intensity);
}

}  // namespace orvane_data_processing::augment_transforms
