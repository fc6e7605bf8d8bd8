#pragma once
// Sets each pixel (or each channel value, per_channel) to a drop value with
// a given probability. Boxes are left as they are.

#include <vector>

#include "augment_support/transforms/holes.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class PixelDropout final : public Transform {
 public:
  static const Declaration& declaration();
  explicit PixelDropout(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  double probability_ = 0.01;
  bool per_channel_ = false;
  bool random_value_ = false;
  cv::Scalar value_;
};

}  // namespace orvane_data_processing::augment_transforms
