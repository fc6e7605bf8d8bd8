#pragma once
// Rotates the image by a random number of quarter turns (none to three);
// boxes follow.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class RandomRotate90 final : public Transform {
 public:
  static const Declaration& declaration();
  explicit RandomRotate90(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;
};

}  // namespace orvane_data_processing::augment_transforms
