#include "augment_support/transforms/pixel_ops.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>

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

}  // namespace orvane_data_processing::augment_transforms
