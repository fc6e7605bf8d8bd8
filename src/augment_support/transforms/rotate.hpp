#pragma once
// Rotates the image by a random angle about its centre; boxes follow. With
// `crop_border` the result is cut to the largest upright rectangle that holds
// only image content, so its size changes.

#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

class Rotate final : public Transform {
 public:
  static const Declaration& declaration();
  explicit Rotate(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range limit_{};
  WarpSettings warp_;
  BoxOutline outline_ = BoxOutline::Corners;
  bool crop_border_ = false;
};

// The largest upright rectangle inside a width x height image rotated by
// `degrees` about its centre and seen through a frame of the same size.
cv::Size largest_rotated_rect(int width, int height, double degrees);

}  // namespace orvane_data_processing::augment_transforms
