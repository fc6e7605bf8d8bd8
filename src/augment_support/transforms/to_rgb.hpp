#pragma once
// Makes a three-channel RGB image: a gray image is repeated in every channel, an RGB one kept.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class ToRGB final : public Transform {
 public:
  static const Declaration& declaration();
  explicit ToRGB(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;
};

}  // namespace orvane_data_processing::augment_transforms
