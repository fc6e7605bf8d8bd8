#pragma once
// Reverses the image along its time axis (left to right, as for a spectrogram);
// boxes follow.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class TimeReverse final : public Transform {
 public:
  static const Declaration& declaration();
  explicit TimeReverse(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;
};

}  // namespace orvane_data_processing::augment_transforms
