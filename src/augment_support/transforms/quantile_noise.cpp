/*
 * Builds the standard normal quantile table once, turns quantile tables into a 1 x 256 lookup
 * image with a scale and offset, and fills noise fields by mapping uniformly random bytes through
 * that lookup. Callers build the lookup with quantile_lut first, then pass it with a generator to
 * draw_from_quantiles.
 */
#include "augment_support/transforms/quantile_noise.hpp"

#include <cmath>

namespace orvane_data_processing::augment_transforms {

const QuantileTable& standard_normal_quantiles() {
  // The normal CDF is written with erfc and bisected over [-10, 10]. The extreme targets 0.5/256
  // and 255.5/256 lie within three units of zero, so every quantile falls inside that interval.
  static const QuantileTable table =
      quantiles_of([](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }, -10.0, 10.0);
  return table;
}

cv::Mat quantile_lut(const QuantileTable* const* tables, int channels, double scale, double offset,
                     int depth) {
  cv::Mat lut(1, 256, CV_MAKETYPE(depth, channels));
  for (int k = 0; k < 256; ++k) {
    for (int c = 0; c < channels; ++c) {
      const double value = (*tables[c])[k] * scale + offset;
      if (depth == CV_16S) {
        // saturate_cast rounds to the nearest integer and clamps to the short range.
        lut.ptr<short>()[k * channels + c] = cv::saturate_cast<short>(value);
      } else {
        lut.ptr<float>()[k * channels + c] = static_cast<float>(value);
      }
    }
  }
  return lut;
}

void draw_from_quantiles(cv::Size size, int channels, const cv::Mat& lut, cv::RNG& rng,
                         cv::Mat& field) {
  thread_local cv::Mat picks;  // per-thread working copy
  picks.create(size, CV_8UC(channels));
  // The upper bound 256 is exclusive, so each byte 0..255 is equally likely and indexes one table
  // entry.
  rng.fill(picks, cv::RNG::UNIFORM, 0, 256);
  cv::LUT(picks, lut, field);
}

}  // namespace orvane_data_processing::augment_transforms
