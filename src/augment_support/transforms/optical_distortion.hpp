#pragma once
// Lens distortion: pixels move towards or away from the image centre by a
// random radial factor (barrel or pincushion), as a camera or a fish-eye lens
// bends them; boxes follow.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

class OpticalDistortion final : public Transform {
 public:
  static const Declaration& declaration();
  explicit OpticalDistortion(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range distort_{};
  bool fisheye_ = false;
  WarpSettings warp_;
};

}  // namespace orvane_data_processing::augment_transforms
