#pragma once
// Inverts every channel value: v becomes 255 - v.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class InvertImg final : public Transform {
 public:
  static const Declaration& declaration();
  explicit InvertImg(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;
};

}  // namespace orvane_data_processing::augment_transforms
