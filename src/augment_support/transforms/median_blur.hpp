#pragma once
// Median blur with an odd kernel size drawn within a limit.

#include <vector>

#include "augment_support/transforms/kernel_sizes.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class MedianBlur final : public Transform {
 public:
  static const Declaration& declaration();
  explicit MedianBlur(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  KernelSizes sizes_;
};

}  // namespace orvane_data_processing::augment_transforms
