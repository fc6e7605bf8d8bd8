#pragma once
// Whole-image value maps on 8-bit images that both transforms and strategies
// use, and the per-channel statistics some of them need. Each map returns a
// new image of the same size and type and leaves the given one alone; the
// fast paths give exactly the results of the plain formulas, only sooner.

#include <array>
#include <opencv2/core.hpp>

namespace orvane_data_processing::augment_transforms {

// Every value ANDed with `mask` (keeps the bits the mask sets).
cv::Mat mask_values(const cv::Mat& image, unsigned char mask);

// Every value v becomes trunc(v * factor), clipped to 0..255.
cv::Mat scale_values_truncated(const cv::Mat& image, double factor);

// An RGB image whose hue, saturation and value pass through `table`
// (1 x 256, three channels: one lookup table per HSV channel).
cv::Mat map_hsv_values(const cv::Mat& rgb, const cv::Mat& table);

// A 1 x 256 table for cv::LUT with one channel per image channel: entry v
// of channel c holds formula(c, v), rounded and saturated to 0..255.
template <typename Formula>
cv::Mat channel_value_table(int channels, Formula formula) {
  cv::Mat table(1, 256, CV_8UC(channels));
  uchar* entries = table.ptr<uchar>();
  for (int v = 0; v < 256; ++v) {
    for (int c = 0; c < channels; ++c) {
      entries[v * channels + c] = cv::saturate_cast<uchar>(formula(c, v));
    }
  }
  return table;
}

// The same table for every channel, as one plain 1 x 256 table.
template <typename Formula>
cv::Mat value_table(Formula formula) {
  return channel_value_table(1, [&formula](int, int v) { return formula(v); });
}

// The image passed through a table made by the functions above.
cv::Mat map_values(const cv::Mat& image, const cv::Mat& table);

// One 256-bin histogram per channel of an 8-bit image with up to 3 channels.
using ChannelHistograms = std::array<std::array<int, 256>, 3>;
ChannelHistograms channel_histograms(const cv::Mat& image);

// The mean and covariance of the pixels of an 8-bit RGB image, as values
// of 0 to 255.
struct PixelStatistics {
  cv::Vec3d mean;
  cv::Matx33d covariance;
};
PixelStatistics pixel_statistics(const cv::Mat& rgb);

// Every value v of channel c becomes v * (1 + gain * f) + offsets[c] * f,
// saturated, with f the field's value at that pixel. `field` is one float
// channel of the image's size; the image has 1 or 3 channels.
cv::Mat modulate_by_field(const cv::Mat& image, const cv::Mat& field, double gain,
                          const cv::Scalar& offsets = {});
// The same into `out`, an image (or a view) of the image's size and type;
// `out` may be the image itself.
void modulate_by_field(const cv::Mat& image, const cv::Mat& field, double gain,
                       const cv::Scalar& offsets, cv::Mat& out);

}  // namespace orvane_data_processing::augment_transforms
