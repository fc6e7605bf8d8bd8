#pragma once
// Whitens the darker part of the image as snow (the bleach method).

#include <string>
#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class RandomSnow final : public Transform {
 public:
  static const Declaration& declaration();
  explicit RandomSnow(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  double brightness_coeff_ = 2.5;
  Range snow_point_{};
};

}  // namespace orvane_data_processing::augment_transforms
