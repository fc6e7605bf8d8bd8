#pragma once
// Cuts rectangular holes inside the boxes it is given (each box gets its own
// random number of holes, sized relative to the box) and fills them. Boxes
// are left as they are; with no boxes nothing changes.

#include <vector>

#include "augment_support/transforms/holes.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class ConstrainedCoarseDropout final : public Transform {
 public:
  static const Declaration& declaration();
  explicit ConstrainedCoarseDropout(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  CoarseHoles holes_;
};

}  // namespace orvane_data_processing::augment_transforms
