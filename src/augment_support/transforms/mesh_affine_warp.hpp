#pragma once
// Piecewise affine warp: a regular grid of points over the image reads from
// randomly jittered positions, and each triangle of the grid moves by its
// own affine map; boxes follow exactly.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

class PiecewiseAffine final : public Transform {
 public:
  static const Declaration& declaration();
  explicit PiecewiseAffine(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range scale_{};
  int rows_ = 4, columns_ = 4;
  bool absolute_scale_ = false;
  WarpSettings warp_;
};

}  // namespace orvane_data_processing::augment_transforms
