#pragma once
// Gravel on the road: patches of small stones drawn at random places in a region.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class RandomGravel final : public Transform {
 public:
  static const Declaration& declaration();
  explicit RandomGravel(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  RegionFractions roi_;
  int patches_ = 2;
};

}  // namespace orvane_data_processing::augment_transforms
