#pragma once
// Resizes the image by a random factor; boxes scale with it.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class RandomScale final : public Transform {
 public:
  static const Declaration& declaration();
  explicit RandomScale(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range scale_{};
  int interpolation_ = 1;
};

}  // namespace orvane_data_processing::augment_transforms
