#pragma once
// Leaves the image as it is; a placeholder step of a configuration.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class NoOp final : public Transform {
 public:
  static const Declaration& declaration();
  explicit NoOp(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;
};

}  // namespace orvane_data_processing::augment_transforms
