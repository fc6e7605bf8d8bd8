#pragma once
// Cuts a region of a fixed size out of the image at a random place.

#include <vector>

#include "augment_support/transforms/crop_and_resize.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class RandomCrop final : public Transform {
 public:
  static const Declaration& declaration();
  explicit RandomCrop(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  cv::Size size_;
  PadSettings padding_;
};

}  // namespace orvane_data_processing::augment_transforms
