/*
 * Adds Gaussian noise whose mean and standard deviation are drawn on each call as fractions of
 * 255. The noise field can be shared by all channels and can have a lower resolution, in which
 * case it is upsampled bilinearly. The sum is saturated back to 8 bits.
 */
#include "augment_support/transforms/gauss_noise.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& GaussNoise::declaration() {
  static const Declaration declaration{
      "GaussNoise",
      {{"std_range", ParamKind::Any, Json::array({0.2, 0.44}),
        "range of the standard deviation, fraction of 255"},
       {"mean_range", ParamKind::Any, Json::array({0.0, 0.0}),
        "range of the mean, fraction of 255"},
       {"per_channel", ParamKind::Any, true, "a noise field per channel (else one for all)"},
       {"noise_scale_factor", ParamKind::Any, 1,
        "resolution of the noise field relative to the image, (0, 1]"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Additive Gaussian noise."};
  return declaration;
}

GaussNoise::GaussNoise(const Json& keywords) : Transform(declaration(), keywords) {
  std_ = read_pair(param("std_range"), "std_range");
  require_ordered(std_, "std_range");
  require_within(std_, 0, 1, "std_range");
  mean_ = read_pair(param("mean_range"), "mean_range");
  require_ordered(mean_, "mean_range");
  require_within(mean_, -1, 1, "mean_range");
  per_channel_ = read_bool(param("per_channel"), "per_channel");
  scale_factor_ = read_number(param("noise_scale_factor"), "noise_scale_factor");
  // The negated test also rejects NaN.
  if (!(scale_factor_ > 0 && scale_factor_ <= 1))
    throw ValueError("noise_scale_factor must lie in (0, 1]");
}

cv::Mat GaussNoise::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name(), true);
  const double sigma = draw_uniform(std_) * 255;
  const double mean = draw_uniform(mean_) * 255;
  // With a single noise channel, GRAY2RGB later copies it, so every channel gets the same noise.
  const int channels = per_channel_ ? image.channels() : 1;
  // Example: a 100x50 image with factor 0.25 gives a 25x13 field (lround(12.5) is 13); max(1, ...)
  // keeps each side at least 1.
  const cv::Size field_size =
      scale_factor_ == 1.0
          ? image.size()
          : cv::Size(std::max(1, static_cast<int>(std::lround(image.cols * scale_factor_))),
                     std::max(1, static_cast<int>(std::lround(image.rows * scale_factor_))));
  cv::Mat noise(field_size, CV_32FC(channels));
  cv::RNG rng = bulk_generator();
  rng.fill(noise, cv::RNG::NORMAL, mean, sigma);
  // Bilinear upsampling makes the coarse noise smooth and spatially correlated.
  if (field_size != image.size()) cv::resize(noise, noise, image.size(), 0, 0, cv::INTER_LINEAR);
  if (channels != image.channels()) cv::cvtColor(noise, noise, cv::COLOR_GRAY2RGB);
  cv::Mat out;
  // With dtype CV_8U, cv::add saturates the float sum into 0..255.
  cv::add(image, noise, out, cv::noArray(), CV_8U);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
