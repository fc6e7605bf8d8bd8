/*
 * Declares Pad, whose per-side padding and border settings are read once in its constructor and
 * reused by every call to apply.
 */
#pragma once
// Adds borders of fixed widths around the image.

#include <vector>

#include "augment_support/transforms/crop_and_resize.hpp"
#include "augment_support/transforms/transform.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

class Pad final : public Transform {
 public:
  static const Declaration& declaration();
  explicit Pad(const Json& keywords = Json::object());
  cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const override;

 private:
  Padding padding_;
  WarpSettings warp_;
};

}  // namespace orvane_data_processing::augment_transforms
