#pragma once
// One of the eight symmetries of a rectangle, drawn at random: a quarter-turn
// rotation, a flip or a transpose. Boxes follow.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class D4 final : public Transform {
 public:
  static const Declaration& declaration();
  explicit D4(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;
};

}  // namespace orvane_data_processing::augment_transforms
