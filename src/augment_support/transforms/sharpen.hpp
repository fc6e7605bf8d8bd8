#pragma once
// Sharpens the image with a sharpening kernel or by unsharp masking with a Gaussian.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class Sharpen final : public Transform {
 public:
  static const Declaration& declaration();
  explicit Sharpen(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range alpha_{}, lightness_{};
  bool gaussian_ = false;
  int kernel_size_ = 5;
  double sigma_ = 1.0;
};

}  // namespace orvane_data_processing::augment_transforms
