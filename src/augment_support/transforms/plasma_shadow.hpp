#pragma once
// Soft cloud-like shadows from a plasma fractal, inside a region of the image.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/plasma.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class PlasmaShadow final : public Transform {
 public:
  static const Declaration& declaration();
  explicit PlasmaShadow(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range intensity_{};
  PlasmaShape shape_;
  int cells_ = 2;
  RegionFractions roi_;
};

}  // namespace orvane_data_processing::augment_transforms
