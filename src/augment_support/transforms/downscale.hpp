#pragma once
// Shrinks the image by a drawn factor and enlarges it back, losing detail.

#include <string>
#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class Downscale final : public Transform {
 public:
  static const Declaration& declaration();
  explicit Downscale(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range scale_{};
  int down_interpolation_ = 0, up_interpolation_ = 0;
};

}  // namespace orvane_data_processing::augment_transforms
