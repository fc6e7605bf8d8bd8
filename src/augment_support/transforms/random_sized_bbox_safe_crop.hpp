#pragma once
// Crops a random area that keeps every box whole and resizes it to a fixed size.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class RandomSizedBBoxSafeCrop final : public Transform {
 public:
  static const Declaration& declaration();
  explicit RandomSizedBBoxSafeCrop(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  cv::Size size_;
  double erosion_rate_ = 0.0;
  int interpolation_ = 1;
};

}  // namespace orvane_data_processing::augment_transforms
