#pragma once
// Adds camera sensor noise: hue jitter and luminance noise scaled by an intensity.

#include <string>
#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class SensorNoise final : public Transform {
 public:
  static const Declaration& declaration();
  explicit SensorNoise(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range color_shift_{}, intensity_{};
};

}  // namespace orvane_data_processing::augment_transforms
