#pragma once
// Draws a lens flare: a bright source and a train of flare circles along a random angle.

#include <string>
#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

class RandomLensFlare final : public Transform {
 public:
  static const Declaration& declaration();
  explicit RandomLensFlare(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  std::vector<double> roi_;
  Range angle_{};
  long long circles_low_ = 6, circles_high_ = 10;
  int src_radius_ = 400;
  cv::Scalar src_color_;
};

}  // namespace orvane_data_processing::augment_transforms
