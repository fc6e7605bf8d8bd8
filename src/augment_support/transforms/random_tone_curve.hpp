#pragma once
// Passes the values through a random S-shaped or inverse tone curve (a cubic Bezier).

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class RandomToneCurve final : public Transform {
 public:
  static const Declaration& declaration();
  explicit RandomToneCurve(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  double scale_ = 0.1;
  bool per_channel_ = false;
};

}  // namespace orvane_data_processing::augment_transforms
