#pragma once
// Dilates or erodes the image with an elliptic structuring element of a random size.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class Morphological final : public Transform {
 public:
  static const Declaration& declaration();
  explicit Morphological(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  long long size_low_ = 2, size_high_ = 3;
  bool dilation_ = true;
};

}  // namespace orvane_data_processing::augment_transforms
