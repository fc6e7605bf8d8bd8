#pragma once
// Crops a random area of random height and resizes it to a fixed size.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class RandomSizedCrop final : public Transform {
 public:
  static const Declaration& declaration();
  explicit RandomSizedCrop(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  long long min_height_ = 0, max_height_ = 0;
  cv::Size size_;
  double w2h_ratio_ = 1.0;
  int interpolation_ = 1;
};

}  // namespace orvane_data_processing::augment_transforms
