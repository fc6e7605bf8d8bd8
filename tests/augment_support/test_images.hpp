#pragma once
// Small RGB images for the augmentation suites.

#include <opencv2/core.hpp>

namespace orvane_data_processing::augment_testing {

// A deterministic colourful pattern: every pixel differs from its
// neighbours, so mirroring, warping and noise all show.
inline cv::Mat pattern_image(int rows = 48, int cols = 64) {
  cv::Mat image(rows, cols, CV_8UC3);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      image.at<cv::Vec3b>(r, c) =
          cv::Vec3b(static_cast<uchar>((c * 4 + r) % 256), static_cast<uchar>((r * 5 + 40) % 256),
                    static_cast<uchar>((r * c + 90) % 256));
    }
  }
  return image;
}

// One row holding the given values in all three channels.
inline cv::Mat row_of_values(std::initializer_list<int> values) {
  cv::Mat image(1, static_cast<int>(values.size()), CV_8UC3);
  int c = 0;
  for (int v : values) image.at<cv::Vec3b>(0, c++) = cv::Vec3b::all(static_cast<uchar>(v));
  return image;
}

inline std::vector<int> first_channel(const cv::Mat& image) {
  std::vector<int> values;
  for (int c = 0; c < image.cols; ++c) values.push_back(image.at<cv::Vec3b>(0, c)[0]);
  return values;
}

inline bool same_pixels(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

}  // namespace orvane_data_processing::augment_testing
