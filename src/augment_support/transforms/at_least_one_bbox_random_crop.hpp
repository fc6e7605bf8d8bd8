#pragma once
// A random crop of a fixed size that holds at least one box.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class AtLeastOneBBoxRandomCrop final : public Transform {
 public:
  static const Declaration& declaration();
  explicit AtLeastOneBBoxRandomCrop(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  cv::Size size_;
  double erosion_factor_ = 0.0;
};

}  // namespace orvane_data_processing::augment_transforms
