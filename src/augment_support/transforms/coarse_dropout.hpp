#pragma once
// Cuts a random number of rectangular holes of random sizes at random places
// and fills them. Boxes are left as they are.

#include <vector>

#include "augment_support/transforms/holes.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class CoarseDropout final : public Transform {
 public:
  static const Declaration& declaration();
  explicit CoarseDropout(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  CoarseHoles holes_;
};

}  // namespace orvane_data_processing::augment_transforms
