#pragma once
// Shifts hue, saturation and value by amounts drawn within three limits.

#include <string>
#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class HueSaturationValue final : public Transform {
 public:
  static const Declaration& declaration();
  explicit HueSaturationValue(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range hue_{}, sat_{}, val_{};
};

}  // namespace orvane_data_processing::augment_transforms
