#pragma once
// Scales the image so that its shorter side gets a given length.

#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class SmallestMaxSize final : public Transform {
 public:
  static const Declaration& declaration();
  explicit SmallestMaxSize(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  std::vector<int> max_sizes_;
  int interpolation_ = 1;
};

}  // namespace orvane_data_processing::augment_transforms
