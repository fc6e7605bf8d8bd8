#pragma once
// Random erasing: fills one rectangle of random area and aspect ratio at a
// random place (none when no drawn rectangle fits in ten tries). Boxes are
// left as they are.

#include <vector>

#include "augment_support/transforms/holes.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class Erasing final : public Transform {
 public:
  static const Declaration& declaration();
  explicit Erasing(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range scale_{}, log_ratio_{};
  HoleFill fill_;
};

}  // namespace orvane_data_processing::augment_transforms
