#pragma once
// Resizes the image to a fixed size; boxes scale with it.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class Resize final : public Transform {
 public:
  static const Declaration& declaration();
  explicit Resize(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  cv::Size size_;
  int interpolation_ = 1;
};

}  // namespace orvane_data_processing::augment_transforms
