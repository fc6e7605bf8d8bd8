#pragma once
// Fills a regular grid of rectangular holes: one hole per grid unit, its
// size a share of the unit, the grid shifted by a random or given offset.
// Boxes are left as they are.

#include <vector>

#include "augment_support/transforms/holes.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class GridDropout final : public Transform {
 public:
  static const Declaration& declaration();
  explicit GridDropout(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  double ratio_ = 0.5;
  bool unit_range_given_ = false, holes_number_given_ = false, random_offset_ = true;
  long long unit_low_ = 0, unit_high_ = 0;
  int holes_x_ = 0, holes_y_ = 0;
  long long shift_x_ = 0, shift_y_ = 0;
  HoleFill fill_;
};

}  // namespace orvane_data_processing::augment_transforms
