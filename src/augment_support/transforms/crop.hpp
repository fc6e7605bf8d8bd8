/*
 * Declares the fixed-region crop, whose region and padding choices are settled in the constructor
 * and reused unchanged by every apply.
 */
#pragma once
// Cuts a fixed rectangle out of the image.

#include <vector>

#include "augment_support/transforms/crop_and_resize.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class Crop final : public Transform {
 public:
  static const Declaration& declaration();
  explicit Crop(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  // The region's top-left corner and size; its bottom-right corner is exclusive.
  cv::Rect area_;
  PadSettings padding_;
};

}  // namespace orvane_data_processing::augment_transforms
