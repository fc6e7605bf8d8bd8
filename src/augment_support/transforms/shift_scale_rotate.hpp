/*
 * Declares the shift-scale-rotate transform. Its constructor fills the three ranges, the warp
 * settings and the box outline from keywords, and apply uses them to build and apply one random
 * affine warp per call.
 */
#pragma once
// Shifts, scales and rotates the image by random amounts; boxes follow.

#include <string>
#include <vector>

#include "augment_support/transforms/param_readers.hpp"
#include "augment_support/transforms/transform.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

class ShiftScaleRotate final : public Transform {
 public:
  static const Declaration& declaration();
  explicit ShiftScaleRotate(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Range shift_{}, scale_{}, rotate_{};
  WarpSettings warp_;
  BoxOutline outline_ = BoxOutline::Corners;
};

}  // namespace orvane_data_processing::augment_transforms
