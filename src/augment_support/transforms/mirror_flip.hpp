#pragma once
// Mirrors the image left to right; boxes are mirrored with it.

#include <string>
#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class MirrorFlip final : public Transform {
 public:
  static const Declaration& declaration();
  explicit MirrorFlip(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;
};

}  // namespace orvane_data_processing::augment_transforms
