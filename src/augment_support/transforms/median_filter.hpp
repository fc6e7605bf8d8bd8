#pragma once
// The median over a square window around every pixel of an 8-bit image,
// with replicated borders: exactly cv::medianBlur's pixels.

#include <opencv2/core.hpp>

namespace orvane_data_processing::augment_transforms {

// `size` is odd and at least 3.
cv::Mat median_filter(const cv::Mat& image, int size);

}  // namespace orvane_data_processing::augment_transforms
