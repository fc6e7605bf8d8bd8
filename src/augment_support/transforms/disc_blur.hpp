#pragma once
// The mean over a disc (x^2 + y^2 <= radius^2) around every pixel: the blur
// of an out-of-focus lens. A large disc costs cv::filter2D a multiply per
// disc pixel; here the disc is a row of columns, one running column sum per
// column height, so a pixel costs one add per column.

#include <opencv2/core.hpp>

namespace orvane_data_processing::augment_transforms {

// The largest radius: column sums of 2 * 128 + 1 values of 255 fill 16 bits.
constexpr int kLargestDiscRadius = 128;

// For an 8-bit image of 1 to 4 channels with reflected borders (cv::filter2D's
// default), each value rounded; radius 0 to kLargestDiscRadius.
cv::Mat disc_blur(const cv::Mat& image, int radius);

// The same into `out`, reusing its buffer when it has the image's size and
// type (a fresh image-sized buffer costs page faults); `out` may not share
// the image's pixels.
void disc_blur(const cv::Mat& image, cv::Mat& out, int radius);

}  // namespace orvane_data_processing::augment_transforms
