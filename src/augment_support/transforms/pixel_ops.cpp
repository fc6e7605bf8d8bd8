#include "augment_support/transforms/pixel_ops.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <vector>

#include "augment_support/transforms/vector_clones.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// Runs `op(src, dst, count)` over the rows of `image` (one call when the
// data is continuous) into a new image of the same type.
template <typename RowOp>
cv::Mat map_rows(const cv::Mat& image, RowOp op) {
  cv::Mat out(image.size(), image.type());
  const bool continuous = image.isContinuous() && out.isContinuous();
  const int rows = continuous ? 1 : image.rows;
  const std::size_t count =
      static_cast<std::size_t>(image.cols) * image.channels() * (continuous ? image.rows : 1);
  for (int r = 0; r < rows; ++r) op(image.ptr<uchar>(r), out.ptr<uchar>(r), count);
  return out;
}

// A multiplier m with (v * m) >> 16 == table[v] for every 8-bit v, when one
// exists: then the table is a 16-bit fixed-point product that SIMD lanes can
// compute without lookups.
std::optional<std::uint16_t> fixed_point_multiplier(const std::array<uchar, 256>& table,
                                                    double factor) {
  if (!(factor > 0 && factor < 1)) return std::nullopt;
  const auto base = static_cast<long>(std::floor(factor * 65536.0));
  for (long m = std::max(0L, base - 1); m <= std::min(65535L, base + 2); ++m) {
    bool exact = true;
    for (int v = 0; v < 256 && exact; ++v) exact = ((v * m) >> 16) == table[v];
    if (exact) return static_cast<std::uint16_t>(m);
  }
  return std::nullopt;
}

}  // namespace

cv::Mat mask_values(const cv::Mat& image, unsigned char mask) {
  CV_Assert(image.depth() == CV_8U);
  return map_rows(image, [mask](const uchar* src, uchar* dst, std::size_t count) {
    std::size_t i = 0;
#if CV_SIMD128
    const cv::v_uint8x16 lanes = cv::v_setall_u8(mask);
    for (; i + 16 <= count; i += 16) cv::v_store(dst + i, cv::v_load(src + i) & lanes);
#endif
    for (; i < count; ++i) dst[i] = src[i] & mask;
  });
}

cv::Mat scale_values_truncated(const cv::Mat& image, double factor) {
  CV_Assert(image.depth() == CV_8U);
  std::array<uchar, 256> table{};
  for (int v = 0; v < 256; ++v) {
    table[v] = static_cast<uchar>(std::clamp(std::trunc(v * factor), 0.0, 255.0));
  }
#if CV_SIMD128
  if (const auto multiplier = fixed_point_multiplier(table, factor)) {
    const std::uint16_t m = *multiplier;
    return map_rows(image, [m, &table](const uchar* src, uchar* dst, std::size_t count) {
      std::size_t i = 0;
      const cv::v_uint16x8 lanes = cv::v_setall_u16(m);
      for (; i + 16 <= count; i += 16) {
        cv::v_uint16x8 low, high;
        cv::v_expand(cv::v_load(src + i), low, high);
        cv::v_store(dst + i, cv::v_pack(cv::v_mul_hi(low, lanes), cv::v_mul_hi(high, lanes)));
      }
      for (; i < count; ++i) dst[i] = table[src[i]];
    });
  }
#endif
  return map_rows(image, [&table](const uchar* src, uchar* dst, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) dst[i] = table[src[i]];
  });
}

cv::Mat map_hsv_values(const cv::Mat& rgb, const cv::Mat& table) {
  // The HSV copy lives per thread: a fresh image-sized buffer costs page
  // faults on every call, the arithmetic does not.
  thread_local cv::Mat hsv;
  cv::cvtColor(rgb, hsv, cv::COLOR_RGB2HSV);
  cv::LUT(hsv, table, hsv);
  cv::Mat out;
  cv::cvtColor(hsv, out, cv::COLOR_HSV2RGB);
  return out;
}

cv::Mat map_values(const cv::Mat& image, const cv::Mat& table) {
  cv::Mat out;
  cv::LUT(image, table, out);
  return out;
}

ChannelHistograms channel_histograms(const cv::Mat& image) {
  CV_Assert(image.depth() == CV_8U && image.channels() <= 3);
  ChannelHistograms histograms{};
  const int channels = image.channels();
  for (int r = 0; r < image.rows; ++r) {
    const uchar* row = image.ptr<uchar>(r);
    for (int i = 0; i < image.cols * channels; i += channels) {
      for (int c = 0; c < channels; ++c) ++histograms[c][row[i + c]];
    }
  }
  return histograms;
}

PixelStatistics pixel_statistics(const cv::Mat& rgb) {
  CV_Assert(rgb.type() == CV_8UC3);
  // Exact integer sums; a 64-bit sum of squares holds 2^46 pixels.
  std::array<std::int64_t, 3> sums{};
  std::array<std::int64_t, 6> products{};  // rr, rg, rb, gg, gb, bb
  for (int r = 0; r < rgb.rows; ++r) {
    const uchar* row = rgb.ptr<uchar>(r);
    // Row sums in 32 bits first: 255 * 255 * a row of 2^15 pixels fits.
    std::array<std::uint32_t, 3> row_sums{};
    std::array<std::uint32_t, 6> row_products{};
    for (int start = 0; start < rgb.cols; start += 1 << 15) {
      const int end = std::min(rgb.cols, start + (1 << 15));
      for (int i = start * 3; i < end * 3; i += 3) {
        const std::uint32_t red = row[i], green = row[i + 1], blue = row[i + 2];
        row_sums[0] += red;
        row_sums[1] += green;
        row_sums[2] += blue;
        row_products[0] += red * red;
        row_products[1] += red * green;
        row_products[2] += red * blue;
        row_products[3] += green * green;
        row_products[4] += green * blue;
        row_products[5] += blue * blue;
      }
      for (int k = 0; k < 3; ++k) sums[k] += row_sums[k];
      for (int k = 0; k < 6; ++k) products[k] += row_products[k];
      row_sums = {};
      row_products = {};
    }
  }
  const double count = static_cast<double>(rgb.total());
  PixelStatistics statistics;
  for (int k = 0; k < 3; ++k) statistics.mean[k] = static_cast<double>(sums[k]) / count;
  const int pairs[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
  for (int k = 0; k < 6; ++k) {
    const auto [a, b] = pairs[k];
    const double value =
        static_cast<double>(products[k]) / count - statistics.mean[a] * statistics.mean[b];
    statistics.covariance(a, b) = statistics.covariance(b, a) = value;
  }
  return statistics;
}

namespace {

// One row of modulate_by_field as a flat run of values, each with its own
// field value and offset.
void modulate_row(const uchar* __restrict src, const float* __restrict field,
                  const float* __restrict offsets, uchar* __restrict dst, std::size_t count,
                  float gain) {
  for_each_index<16>(count, [=](std::size_t i) {
    const float f = field[i];
    // Rounded by truncating after adding one half, then clamped: the
    // integer clamp vectorises, a float one does not at -O2.
    const int value = static_cast<int>(src[i] * (1.0F + gain * f) + offsets[i] * f + 0.5F);
    dst[i] = static_cast<uchar>(std::clamp(value, 0, 255));
  });
}

}  // namespace

cv::Mat modulate_by_field(const cv::Mat& image, const cv::Mat& field, double gain,
                          const cv::Scalar& offsets) {
  cv::Mat out(image.size(), image.type());
  modulate_by_field(image, field, gain, offsets, out);
  return out;
}

void modulate_by_field(const cv::Mat& image, const cv::Mat& field, double gain,
                       const cv::Scalar& offsets, cv::Mat& out) {
  CV_Assert(image.depth() == CV_8U && (image.channels() == 1 || image.channels() == 3));
  CV_Assert(out.size() == image.size() && out.type() == image.type());
  CV_Assert(field.type() == CV_32FC1 && field.size() == image.size());
  const int channels = image.channels();
  // A row of the field repeated in every channel, and the offsets repeated
  // along a row: every value of a row then has its own, and the loop runs
  // flat instead of picking channels apart.
  const std::size_t count = static_cast<std::size_t>(image.cols) * channels;
  thread_local std::vector<float> pattern;  // per-thread working copies
  thread_local cv::Mat repeated;
  pattern.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    pattern[i] = static_cast<float>(offsets[static_cast<int>(i % channels)]);
  }
  for (int r = 0; r < image.rows; ++r) {
    const float* values = field.ptr<float>(r);
    if (channels == 3) {
      cv::cvtColor(field.row(r), repeated, cv::COLOR_GRAY2RGB);
      values = repeated.ptr<float>();
    }
    core::VectorKernel<&modulate_row>::run(image.ptr<uchar>(r), values, pattern.data(),
                                           out.ptr<uchar>(r), count, static_cast<float>(gain));
  }
}

}  // namespace orvane_data_processing::augment_transforms
