#pragma once
// The colour augmentation of AlexNet: shifts every pixel along the principal axes of the image's
// colours.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class FancyPCA final : public Transform {
 public:
  static const Declaration& declaration();
  explicit FancyPCA(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  double alpha_ = 0.1;
};

}  // namespace orvane_data_processing::augment_transforms
