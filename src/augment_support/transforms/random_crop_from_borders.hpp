#pragma once
// Cuts random amounts, up to given shares, off each side of the image.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class RandomCropFromBorders final : public Transform {
 public:
  static const Declaration& declaration();
  explicit RandomCropFromBorders(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  double left_ = 0.1, right_ = 0.1, top_ = 0.1, bottom_ = 0.1;
};

}  // namespace orvane_data_processing::augment_transforms
