#pragma once
// Elastic deformation on a coarse grid: the inner corners of a grid of cells
// move by random amounts and each cell is stretched onto its moved shape by a
// homography; boxes follow exactly.

#include <vector>

#include "augment_support/transforms/transform.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

class GridElasticDeform final : public Transform {
 public:
  static const Declaration& declaration();
  explicit GridElasticDeform(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  int cells_x_ = 4, cells_y_ = 4;
  long long magnitude_ = 10;
  WarpSettings warp_;
};

}  // namespace orvane_data_processing::augment_transforms
