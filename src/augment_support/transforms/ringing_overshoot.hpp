#pragma once
// Ringing and overshoot artefacts around edges: a circular low-pass (sinc) filter.

#include <vector>

#include "augment_support/transforms/kernel_sizes.hpp"
#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class RingingOvershoot final : public Transform {
 public:
  static const Declaration& declaration();
  explicit RingingOvershoot(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  KernelSizes sizes_;
  Range cutoff_{};
};

}  // namespace orvane_data_processing::augment_transforms
