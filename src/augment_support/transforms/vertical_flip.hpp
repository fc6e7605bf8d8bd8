#pragma once
// Flips the image upside down; boxes are flipped with it.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class VerticalFlip final : public Transform {
 public:
  static const Declaration& declaration();
  explicit VerticalFlip(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;
};

}  // namespace orvane_data_processing::augment_transforms
