#include "augment_support/transforms/sensor_noise.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

  // Spread of the lightness L = (max + min) / 2 over the whole image, summed
  // exactly in integers as 2L * 255 = max + min.
  std::uint64_t sum = 0, sum_sq = 0;
  for (int r = 0; r < image.rows; ++r) {
    const auto* px = image.ptr<cv::Vec3b>(r);
    for (int c = 0; c < image.cols; ++c) {
      const unsigned twice_l =
          std::max({px[c][0], px[c][1], px[c][2]}) + std::min({px[c][0], px[c][1], px[c][2]});
      sum += twice_l;
      sum_sq += twice_l * twice_l;
    }
  }
  const double count = static_cast<double>(image.total()) * 510.0 * 510.0;
  const double mean = static_cast<double>(sum) * 510.0 / count;
  const double stddev = std::sqrt(std::max(0.0, static_cast<double>(sum_sq) / count - mean * mean));

  // Luminance noise is Poisson with a mean of std(L) * intensity * 255; at
  // these means a normal with the same mean and variance stands in for it.
  const double lambda = stddev * intensity * 255;
  const double lambda_spread = std::sqrt(std::max(lambda, 0.0));
  const double hue_spread = color_shift * 360 * intensity;
  cv::RNG rng = bulk_generator();

  // Strips of rows keep the float working copies small.
  constexpr int kStrip = 16;
  cv::Mat out(image.size(), CV_8UC3);
  thread_local cv::Mat hls, luminance_noise, colour_noise;  // per-thread working copies
  for (int top = 0; top < image.rows; top += kStrip) {
    const cv::Range rows(top, std::min(top + kStrip, image.rows));
    image.rowRange(rows).convertTo(hls, CV_32F, 1.0 / 255);
    cv::cvtColor(hls, hls, cv::COLOR_RGB2HLS);  // H in [0, 360), L and S in [0, 1]
    luminance_noise.create(hls.size(), CV_32F);
    colour_noise.create(hls.size(), CV_32F);
    rng.fill(luminance_noise, cv::RNG::NORMAL, lambda, lambda_spread);
    rng.fill(colour_noise, cv::RNG::NORMAL, 0.0, hue_spread);
    for (int r = 0; r < hls.rows; ++r) {
      auto* row = hls.ptr<cv::Vec3f>(r);
      const float* lum = luminance_noise.ptr<float>(r);
      const float* col = colour_noise.ptr<float>(r);
      for (int c = 0; c < hls.cols; ++c) {
        // Wrapped by floor, not fmod: fmod is the slowest step of the loop.
        const float hue = row[c][0] + col[c];
        row[c][0] = hue - 360.0F * std::floor(hue * (1.0F / 360.0F));
        const float l = row[c][1];
        row[c][1] = l + (std::max(lum[c], 0.0F) / 255.0F) * (1.0F - l);
      }
    }
    cv::cvtColor(hls, hls, cv::COLOR_HLS2RGB);
    cv::Mat target = out.rowRange(rows);
    hls.convertTo(target, CV_8U, 255.0);
  }
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
