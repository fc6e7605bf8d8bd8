#pragma once
// Crops a random area that keeps every box whole.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class BBoxSafeRandomCrop final : public Transform {
 public:
  static const Declaration& declaration();
  explicit BBoxSafeRandomCrop(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  double erosion_rate_ = 0.0;
};

}  // namespace orvane_data_processing::augment_transforms
