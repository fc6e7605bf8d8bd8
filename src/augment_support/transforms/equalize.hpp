#pragma once
// Histogram equalisation, per channel or of the luma, in OpenCV's or PIL's rounding.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class Equalize final : public Transform {
 public:
  static const Declaration& declaration();
  explicit Equalize(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  bool pil_ = false;
  bool by_channels_ = true;
};

}  // namespace orvane_data_processing::augment_transforms
