#pragma once
// Stretches each channel so that its darkest and brightest values span 0 to 255.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class AutoContrast final : public Transform {
 public:
  static const Declaration& declaration();
  explicit AutoContrast(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  double cutoff_ = 0;
  int ignore_ = -1;
  bool cdf_ = true;
};

}  // namespace orvane_data_processing::augment_transforms
