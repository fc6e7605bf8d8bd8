#pragma once
// Masks with the shapes the DAVIS tests look at, as PNG bytes.

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

namespace orvane_data_processing::testing {

inline std::string mask_png(const cv::Mat& mask) {
  std::vector<unsigned char> bytes;
  cv::imencode(".png", mask, bytes);
  return std::string(bytes.begin(), bytes.end());
}

// 64 x 48 masks, background 0.
inline cv::Mat blank_mask() {
  return cv::Mat::zeros(48, 64, CV_8UC1);
}

inline cv::Mat single_pixel_mask() {  // column 10, row 20
  cv::Mat mask = blank_mask();
  mask.at<unsigned char>(20, 10) = 1;
  return mask;
}

inline cv::Mat rectangle_mask() {  // 10 x 10 at (5, 8)
  cv::Mat mask = blank_mask();
  mask(cv::Rect(5, 8, 10, 10)).setTo(1);
  return mask;
}

inline cv::Mat two_blobs_mask() {  // value 7 at (2, 2) and (40, 30), 4 x 4 each
  cv::Mat mask = blank_mask();
  mask(cv::Rect(2, 2, 4, 4)).setTo(7);
  mask(cv::Rect(40, 30, 4, 4)).setTo(7);
  return mask;
}

inline cv::Mat ring_mask() {  // 20 x 20 at (20, 10) with a 10 x 10 hole
  cv::Mat mask = blank_mask();
  mask(cv::Rect(20, 10, 20, 20)).setTo(2);
  mask(cv::Rect(25, 15, 10, 10)).setTo(0);
  return mask;
}

inline cv::Mat values_3_and_255_mask() {  // 4 x 4 each, at (0, 0) and (50, 40)
  cv::Mat mask = blank_mask();
  mask(cv::Rect(50, 40, 4, 4)).setTo(255);
  mask(cv::Rect(0, 0, 4, 4)).setTo(3);
  return mask;
}

}  // namespace orvane_data_processing::testing
