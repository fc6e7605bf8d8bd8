#pragma once
// Whole-image value maps on 8-bit images that both transforms and strategies
// use. Each returns a new image of the same size and type and leaves the
// given one alone; the fast paths give exactly the results of the plain
// formulas, only sooner.

#include <opencv2/core.hpp>

namespace orvane_data_processing::augment_transforms {

// Every value ANDed with `mask` (keeps the bits the mask sets).
cv::Mat mask_values(const cv::Mat& image, unsigned char mask);

// Every value v becomes trunc(v * factor), clipped to 0..255.
cv::Mat scale_values_truncated(const cv::Mat& image, double factor);

// An RGB image whose hue, saturation and value pass through `table`
// (1 x 256, three channels: one lookup table per HSV channel).
cv::Mat map_hsv_values(const cv::Mat& rgb, const cv::Mat& table);

}  // namespace orvane_data_processing::augment_transforms
