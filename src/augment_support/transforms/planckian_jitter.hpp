#pragma once
// Re-lights the image as under a black body or daylight illuminant of a random colour temperature.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class PlanckianJitter final : public Transform {
 public:
  static const Declaration& declaration();
  explicit PlanckianJitter(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  bool daylight_ = false;
  bool gaussian_ = false;
  Range temperature_{};
  double factor_ = 1.0;
};

}  // namespace orvane_data_processing::augment_transforms
