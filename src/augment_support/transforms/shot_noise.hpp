#pragma once
// Sensor noise of a camera: photon shot noise that grows with the brightness, plus constant read
// noise.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class ShotNoise final : public Transform {
 public:
  static const Declaration& declaration();
  explicit ShotNoise(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range gauss_{}, poisson_{};
};

}  // namespace orvane_data_processing::augment_transforms
