#pragma once
// A random crop of a fixed size: the crop that would seek a mask's non-empty part, taken without a
// mask.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class CropNonEmptyMaskIfExists final : public Transform {
 public:
  static const Declaration& declaration();
  explicit CropNonEmptyMaskIfExists(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  cv::Size size_;
};

}  // namespace orvane_data_processing::augment_transforms
