#pragma once
// The eight symmetries of a rectangle (rotations by quarter turns, flips and
// transposes), applied to an image and its boxes exactly, without resampling.

#include <opencv2/core.hpp>
#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

enum class Dihedral {
  Identity,
  Rotate90,  // a quarter turn counter-clockwise
  Rotate180,
  Rotate270,       // a quarter turn clockwise
  FlipVertical,    // upside down
  FlipHorizontal,  // mirrored left to right
  Transpose,       // rows become columns
  Transverse,      // transposed about the other diagonal
};

// Returns the new image (never the given one) and moves the boxes with it.
cv::Mat apply_dihedral(const cv::Mat& image, Dihedral element, std::vector<Box>& boxes);

}  // namespace orvane_data_processing::augment_transforms
