// The whole-image value maps against their plain per-value formulas, on
// every 8-bit value, in whole images (the vector path) and in a cut-out
// whose rows are not contiguous (the per-row path with its tail).

#include "augment_support/transforms/pixel_ops.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace odp = orvane_data_processing;
using odp::augment_transforms::mask_values;
using odp::augment_transforms::scale_values_truncated;

namespace {

// 7 rows of 3-channel pixels that walk through every 8-bit value.
cv::Mat every_value_image() {
  cv::Mat image(7, 111, CV_8UC3);
  int v = 0;
  for (auto it = image.begin<cv::Vec3b>(); it != image.end<cv::Vec3b>(); ++it) {
    for (int k = 0; k < 3; ++k) (*it)[k] = static_cast<uchar>((v++ * 7) % 256);
  }
  return image;
}

template <typename Formula>
void expect_each_value(const cv::Mat& in, const cv::Mat& out, Formula formula,
                       const std::string& what) {
  ASSERT_EQ(out.size(), in.size()) << what;
  ASSERT_EQ(out.type(), in.type()) << what;
  int wrong = 0;
  for (int r = 0; r < in.rows; ++r) {
    const uchar* src = in.ptr<uchar>(r);
    const uchar* dst = out.ptr<uchar>(r);
    for (int i = 0; i < in.cols * in.channels(); ++i) wrong += dst[i] != formula(src[i]);
  }
  EXPECT_EQ(wrong, 0) << what;
}

}  // namespace

TEST(PixelOps, ScaledValuesAreTruncatedProductsClippedToEightBits) {
  const cv::Mat whole = every_value_image();
  const cv::Mat cut = whole(cv::Rect(3, 1, 100, 5));
  ASSERT_FALSE(cut.isContinuous());
  for (double factor : {0.3, 0.5, 0.1, 1.0 / 3, 0.7, 0.999, 0.0001, 0.0, 1.0, 1.5, -0.5}) {
    const auto formula = [factor](int v) {
      return static_cast<int>(std::clamp(std::trunc(v * factor), 0.0, 255.0));
    };
    for (const cv::Mat& in : {whole, cut}) {
      const cv::Mat before = in.clone();
      expect_each_value(in, scale_values_truncated(in, factor), formula,
                        "factor " + std::to_string(factor));
      EXPECT_EQ(cv::norm(in, before, cv::NORM_INF), 0);
    }
  }
}

TEST(PixelOps, MaskedValuesKeepTheMaskBits) {
  const cv::Mat whole = every_value_image();
  const cv::Mat cut = whole(cv::Rect(5, 2, 90, 4));
  for (int mask : {0xF0, 0x80, 0xFF, 0x00, 0xFE}) {
    for (const cv::Mat& in : {whole, cut}) {
      expect_each_value(
          in, mask_values(in, static_cast<uchar>(mask)), [mask](int v) { return v & mask; },
          "mask " + std::to_string(mask));
    }
  }
}
