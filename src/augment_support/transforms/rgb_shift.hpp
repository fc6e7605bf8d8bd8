#pragma once
// Adds a random shift to each colour channel, drawn within one limit per channel.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class RGBShift final : public Transform {
 public:
  static const Declaration& declaration();
  explicit RGBShift(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range red_{}, green_{}, blue_{};
};

}  // namespace orvane_data_processing::augment_transforms
