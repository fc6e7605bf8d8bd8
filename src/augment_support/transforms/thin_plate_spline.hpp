#pragma once
// Thin-plate-spline warp: a grid of control points moves by small random
// amounts and the smoothest surface through those moves carries every other
// pixel; boxes follow.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

class ThinPlateSpline final : public Transform {
 public:
  static const Declaration& declaration();
  explicit ThinPlateSpline(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range scale_{};
  int points_per_dim_ = 4;
  WarpSettings warp_;
};

}  // namespace orvane_data_processing::augment_transforms
