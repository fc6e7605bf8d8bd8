#include "augment_support/transforms/shot_noise.hpp"

#include <cmath>
#include <vector>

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
  // one normal draw carries both noises: value + z * spread(value). With z
  // one of 256 quantiles, the noisy value is a table of (value, quantile):
  // one lookup per value.
  const QuantileTable& normal = standard_normal_quantiles();
  thread_local std::vector<uchar> noisy(256 * 256);  // per-thread table
  for (int v = 0; v < 256; ++v) {
    const double spread = std::sqrt(poisson * poisson * v / 255.0 + gauss * gauss);
    for (int k = 0; k < 256; ++k) {
      noisy[static_cast<std::size_t>(v * 256 + k)] =
          cv::saturate_cast<uchar>(v + normal[k] * spread);
    }
  }
  cv::RNG rng = bulk_generator();
  thread_local cv::Mat picks;  // per-thread working copy
  picks.create(image.size(), image.type());
  rng.fill(picks, cv::RNG::UNIFORM, 0, 256);
  cv::Mat out(image.size(), image.type());
  const std::size_t count = static_cast<std::size_t>(image.cols) * image.channels();
  for (int r = 0; r < image.rows; ++r) {
    const uchar* value = image.ptr<uchar>(r);
    const uchar* pick = picks.ptr<uchar>(r);
    uchar* target = out.ptr<uchar>(r);
    for (std::size_t i = 0; i < count; ++i) target[i] = noisy[value[i] * 256U + pick[i]];
  }
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
