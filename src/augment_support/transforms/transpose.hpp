#pragma once
// Swaps the image's rows and columns; boxes follow.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class Transpose final : public Transform {
 public:
  static const Declaration& declaration();
  explicit Transpose(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;
};

}  // namespace orvane_data_processing::augment_transforms
