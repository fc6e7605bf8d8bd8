/*
 * Declares a Transform with a static declaration, a constructor from keyword Json and a const
 * apply that takes an image and its boxes and returns a new image. Its state is the kernel sizes,
 * a shift flag and two ranges.
 */
#pragma once
// Motion blur: the image averaged along a random straight line.

#include <vector>

#include "augment_support/transforms/kernel_sizes.hpp"
#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class MotionBlur final : public Transform {
 public:
  static const Declaration& declaration();
  explicit MotionBlur(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  KernelSizes sizes_;
  bool allow_shifted_ = true;
  Range angle_{}, direction_{};
};

}  // namespace orvane_data_processing::augment_transforms
