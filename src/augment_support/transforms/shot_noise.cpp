#include "augment_support/transforms/shot_noise.hpp"

#include <cmath>

#include "augment_support/transforms/pixel_ops.hpp"
#include "augment_support/transforms/quantile_noise.hpp"
#include "augment_support/transforms/random_draws.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& ShotNoise::declaration() {
  static const Declaration declaration{
      "ShotNoise",
      {{"gauss", ParamKind::Any, 10.0,
        "standard deviation of the read noise in values of 0 to 255, or a range [low, high]"},
       {"poisson", ParamKind::Any, 10.0,
        "standard deviation of the shot noise at full white (it falls with the square root of "
        "the value), or a range [low, high]"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Camera noise: Poisson shot noise whose variance grows with the value, plus Gaussian "
      "read noise."};
  return declaration;
}

ShotNoise::ShotNoise(const Json& keywords) : Transform(declaration(), keywords) {
  gauss_ = read_ordered_range("gauss");
  require_within(gauss_, 0, 255, "gauss");
  poisson_ = read_ordered_range("poisson");
  require_within(poisson_, 0, 255, "poisson");
}

cv::Mat ShotNoise::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const double gauss = draw_uniform(gauss_), poisson = draw_uniform(poisson_);
  // At the photon counts these spreads stand for (hundreds at full white),
  // the Poisson count is normal to within a fraction of an 8-bit step, so
  // one normal field carries both noises: value + z * spread(value).
  cv::Mat spread(1, 256, CV_32F);
  for (int v = 0; v < 256; ++v) {
    spread.ptr<float>()[v] =
        static_cast<float>(std::sqrt(poisson * poisson * v / 255.0 + gauss * gauss));
  }
  const QuantileTable* normal[] = {&standard_normal_quantiles()};
  cv::RNG rng = bulk_generator();
  // Per-thread working copies: fresh image-sized buffers cost page faults.
  thread_local cv::Mat noise, spreads;
  draw_from_quantiles(image.size(), 3, quantile_lut(normal, 1, 1.0, 0.0, CV_32F), rng, noise);
  cv::LUT(image, spread, spreads);
  cv::multiply(noise, spreads, noise);
  cv::Mat out;
  cv::add(image, noise, out, cv::noArray(), CV_8U);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
