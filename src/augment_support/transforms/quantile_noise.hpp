#pragma once
// Noise fields drawn through quantile tables: 256 equally likely values of a
// distribution (its quantiles at (k + 0.5) / 256), picked by random bytes.
// Random bytes and a table lookup cost a fraction of drawing every value
// from the distribution itself, and 256 levels are finer than the 8-bit
// steps the noise ends up in.

#include <array>
#include <opencv2/core.hpp>

namespace orvane_data_processing::augment_transforms {

using QuantileTable = std::array<float, 256>;

// The quantiles of the standard normal distribution.
const QuantileTable& standard_normal_quantiles();

// The quantiles of the distribution with cumulative distribution function
// `cdf` (increasing on [low, high], 0 at low and 1 at high), by bisection.
template <typename Cdf>
QuantileTable quantiles_of(Cdf cdf, double low, double high) {
  QuantileTable table{};
  for (int k = 0; k < 256; ++k) {
    const double target = (k + 0.5) / 256.0;
    double a = low, b = high;
    for (int step = 0; step < 60; ++step) {
      const double middle = 0.5 * (a + b);
      (cdf(middle) < target ? a : b) = middle;
    }
    table[k] = static_cast<float>(0.5 * (a + b));
  }
  return table;
}

// A 1 x 256 table for cv::LUT of `depth` (CV_16S values are rounded) with
// one channel per table: table c holds tables[c] * scale + offset.
cv::Mat quantile_lut(const QuantileTable* const* tables, int channels, double scale, double offset,
                     int depth);

// Fills `field` (of `size` and `channels`, the depth of `lut`) with values
// drawn independently from each channel's table in `lut` (one table for all,
// or one per channel). `field`'s buffer is reused when it fits: callers pass
// per-thread fields, since a fresh image-sized buffer costs page faults.
void draw_from_quantiles(cv::Size size, int channels, const cv::Mat& lut, cv::RNG& rng,
                         cv::Mat& field);

}  // namespace orvane_data_processing::augment_transforms
