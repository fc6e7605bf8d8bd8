#pragma once
// Blur by a random anisotropic generalised Gaussian kernel, rotated and slightly noisy.

#include <vector>

#include "augment_support/transforms/kernel_sizes.hpp"
#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class AdvancedBlur final : public Transform {
 public:
  static const Declaration& declaration();
  explicit AdvancedBlur(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  KernelSizes sizes_;
  Range sigma_x_{}, sigma_y_{}, rotation_{}, beta_{}, noise_{};
};

}  // namespace orvane_data_processing::augment_transforms
