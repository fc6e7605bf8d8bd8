#pragma once
// Rotates the image by a random angle and shrinks the result so that the
// whole rotated image fits the original frame (each axis by its own factor,
// so nothing is cut off); boxes follow.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

class SafeRotate final : public Transform {
 public:
  static const Declaration& declaration();
  explicit SafeRotate(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range limit_{};
  WarpSettings warp_;
  BoxOutline outline_ = BoxOutline::Corners;
};

}  // namespace orvane_data_processing::augment_transforms
