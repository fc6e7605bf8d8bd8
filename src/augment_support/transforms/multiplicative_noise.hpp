#pragma once
// Multiplies the values by random factors: one for the image, per channel or per pixel.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class MultiplicativeNoise final : public Transform {
 public:
  static const Declaration& declaration();
  explicit MultiplicativeNoise(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range multiplier_{};
  bool per_channel_ = false;
  bool elementwise_ = false;
};

}  // namespace orvane_data_processing::augment_transforms
