#pragma once
// Inverts the values at or above a threshold, drawn from a range when given one.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class Solarize final : public Transform {
 public:
  static const Declaration& declaration();
  explicit Solarize(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range threshold_{};
};

}  // namespace orvane_data_processing::augment_transforms
