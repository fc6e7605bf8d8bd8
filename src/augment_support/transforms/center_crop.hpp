#pragma once
// Cuts a region of a fixed size out of the middle of the image.

#include <vector>

#include "augment_support/transforms/crop_and_resize.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class CenterCrop final : public Transform {
 public:
  static const Declaration& declaration();
  explicit CenterCrop(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  cv::Size size_;
  PadSettings padding_;
};

}  // namespace orvane_data_processing::augment_transforms
