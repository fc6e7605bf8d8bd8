/*
 * Declares the brightness and contrast transform: two drawn ranges, a switch for scaling
 * brightness by 255 or by the image mean, and a switch for rescaling instead of clipping.
 */
#pragma once
// Changes brightness and contrast by amounts drawn within two limits.

#include <string>
#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class RandomToneAdjust final : public Transform {
 public:
  static const Declaration& declaration();
  explicit RandomToneAdjust(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range brightness_{}, contrast_{};
  bool by_max_ = true;
  bool safe_range_ = false;
};

}  // namespace orvane_data_processing::augment_transforms
