/*
 * Mirrors the image left to right through apply_dihedral's horizontal flip, which also receives
 * the boxes; the only parameter is p.
 */
#include "augment_support/transforms/time_reverse.hpp"

#include "augment_support/transforms/dihedral.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& TimeReverse::declaration() {
  static const Declaration declaration{
      "TimeReverse",
      {probability_param()},
      "Reverses the time axis: the image is mirrored left to right."};
  return declaration;
}

TimeReverse::TimeReverse(const Json& keywords) : Transform(declaration(), keywords) {}

cv::Mat TimeReverse::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  // true also accepts single-channel gray images.
  require_rgb_image(image, class_name(), true);
  return apply_dihedral(image, Dihedral::FlipHorizontal, boxes);
}

}  // namespace orvane_data_processing::augment_transforms
