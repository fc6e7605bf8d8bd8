#pragma once
// Defocus blur: the mean over a disc of random radius, softened by a small Gaussian.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class Defocus final : public Transform {
 public:
  static const Declaration& declaration();
  explicit Defocus(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  long long radius_low_ = 3, radius_high_ = 10;
  Range alias_blur_{};
};

}  // namespace orvane_data_processing::augment_transforms
