#pragma once
// The classic sepia tone: each channel a fixed mix of red, green and blue.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class ToSepia final : public Transform {
 public:
  static const Declaration& declaration();
  explicit ToSepia(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;
};

}  // namespace orvane_data_processing::augment_transforms
