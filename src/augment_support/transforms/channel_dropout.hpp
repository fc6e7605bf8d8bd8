#pragma once
// Sets a random number of randomly chosen colour channels to one value.
// Boxes are left as they are.

#include <vector>

#include "augment_support/transforms/holes.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class ChannelDropout final : public Transform {
 public:
  static const Declaration& declaration();
  explicit ChannelDropout(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  long long low_ = 1, high_ = 1;
  double fill_ = 0;
};

}  // namespace orvane_data_processing::augment_transforms
