#pragma once
// Masks random stripes of time: full-height columns of random width, filled.
// Boxes are left as they are.

#include <vector>

#include "augment_support/transforms/stripe_masks.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class TimeMasking final : public Transform {
 public:
  static const Declaration& declaration();
  explicit TimeMasking(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  StripeMasks masks_;
};

}  // namespace orvane_data_processing::augment_transforms
