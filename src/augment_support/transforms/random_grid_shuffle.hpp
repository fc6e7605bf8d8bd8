#pragma once
// Cuts the image into a grid of tiles and shuffles the tiles (a tile only
// trades places with tiles of its own size). A box inside one tile moves with
// it; a box across tiles is dropped, since its object is torn apart.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class RandomGridShuffle final : public Transform {
 public:
  static const Declaration& declaration();
  explicit RandomGridShuffle(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  int rows_ = 3, columns_ = 3;
};

}  // namespace orvane_data_processing::augment_transforms
