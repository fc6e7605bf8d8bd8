#include "augment_support/transforms/sensor_noise.hpp"

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& SensorNoise::declaration() {
  static const Declaration declaration{
      "SensorNoise",
      {{"color_shift", ParamKind::Any, Json::array({0.01, 0.05}),
        "range of the hue jitter, fraction of the hue circle"},
       {"intensity", ParamKind::Any, Json::array({0.1, 0.5}), "range of the noise strength"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Camera sensor noise: hue jitter and luminance noise."};
  return declaration;
}

SensorNoise::SensorNoise(const Json& keywords) : Transform(declaration(), keywords) {
  color_shift_ = read_pair(param("color_shift"), "color_shift");
  require_ordered(color_shift_, "color_shift");
  require_within(color_shift_, 0, 1, "color_shift");
  intensity_ = read_pair(param("intensity"), "intensity");
  require_ordered(intensity_, "intensity");
  require_within(intensity_, 0, 1000, "intensity");
}

cv::Mat SensorNoise::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const double color_shift = draw_uniform(color_shift_);
  const double intensity = draw_uniform(intensity_);

  cv::Mat hls;
  image.convertTo(hls, CV_32F, 1.0 / 255);
  cv::cvtColor(hls, hls, cv::COLOR_RGB2HLS);  // H in [0, 360), L and S in [0, 1]
  cv::Scalar mean, stddev;
  cv::meanStdDev(hls.reshape(1, static_cast<int>(hls.total())).col(1), mean, stddev);

  // Luminance noise is Poisson with a mean of std(L) * intensity * 255; at
  // these means a normal with the same mean and variance stands in for it.
  const double lambda = stddev[0] * intensity * 255;
  cv::RNG rng = bulk_generator();
  cv::Mat luminance_noise(hls.size(), CV_32F), colour_noise(hls.size(), CV_32F);
  rng.fill(luminance_noise, cv::RNG::NORMAL, lambda, std::sqrt(std::max(lambda, 0.0)));
  rng.fill(colour_noise, cv::RNG::NORMAL, 0.0, color_shift * 360 * intensity);

  for (int r = 0; r < hls.rows; ++r) {
    auto* row = hls.ptr<cv::Vec3f>(r);
    const float* lum = luminance_noise.ptr<float>(r);
    const float* col = colour_noise.ptr<float>(r);
    for (int c = 0; c < hls.cols; ++c) {
      float hue = row[c][0] + col[c];
      hue = std::fmod(hue, 360.0F);
      if (hue < 0) hue += 360.0F;
      row[c][0] = hue;
      const float l = row[c][1];
      row[c][1] = l + (std::max(lum[c], 0.0F) / 255.0F) * (1.0F - l);
    }
  }
  cv::cvtColor(hls, hls, cv::COLOR_HLS2RGB);
  cv::Mat out;
  hls.convertTo(out, CV_8U, 255.0);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
