#pragma once
// Reorders the colour channels by a random permutation.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class ChannelShuffle final : public Transform {
 public:
  static const Declaration& declaration();
  explicit ChannelShuffle(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;
};

}  // namespace orvane_data_processing::augment_transforms
