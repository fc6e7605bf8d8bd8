#pragma once
// Gaussian blur with a kernel size and a standard deviation drawn from ranges.

#include <vector>

#include "augment_support/transforms/kernel_sizes.hpp"
#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class GaussianBlur final : public Transform {
 public:
  static const Declaration& declaration();
  explicit GaussianBlur(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  KernelSizes sizes_;
  Range sigma_{};
};

}  // namespace orvane_data_processing::augment_transforms
