#pragma once
// Frosted glass: Gaussian blur, then every pixel swapped with a random near neighbour, then blur
// again.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class GlassBlur final : public Transform {
 public:
  static const Declaration& declaration();
  explicit GlassBlur(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  double sigma_ = 0.7;
  int max_delta_ = 4;
  int iterations_ = 2;
  bool exact_ = false;
};

}  // namespace orvane_data_processing::augment_transforms
