#pragma once
// SLIC superpixels (Achanta et al.): k-means over colour and position, each
// centre searching only a window twice the grid spacing around it.

#include <opencv2/core.hpp>

namespace orvane_data_processing::augment_transforms {

// Labels (CV_32S, 0 to count - 1) of about `segments` compact superpixels of
// an 8-bit RGB image; `count` receives the number of labels. Colours are
// compared in CIE Lab, positions weighted by `compactness` (10 is usual).
cv::Mat slic_segments(const cv::Mat& rgb, int segments, double compactness, int& count);

}  // namespace orvane_data_processing::augment_transforms
