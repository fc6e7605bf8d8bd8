#pragma once
// Unsharp masking: adds back the difference to a Gaussian blur where it exceeds a threshold.

#include <vector>

#include "augment_support/transforms/kernel_sizes.hpp"
#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class UnsharpMask final : public Transform {
 public:
  static const Declaration& declaration();
  explicit UnsharpMask(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  KernelSizes sizes_;
  Range sigma_{}, alpha_{};
  double threshold_ = 10;
};

}  // namespace orvane_data_processing::augment_transforms
