/*
 * VerticalFlip declares only the probability keyword. Each call checks the image and passes it,
 * with its boxes, to the shared dihedral helper, which reverses the rows and mirrors the boxes
 * about the horizontal centre line.
 */
#include "augment_support/transforms/vertical_flip.hpp"

#include "augment_support/transforms/dihedral.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& VerticalFlip::declaration() {
  static const Declaration declaration{
      "VerticalFlip", {probability_param()}, "Flips the image about its horizontal centre line."};
  return declaration;
}

VerticalFlip::VerticalFlip(const Json& keywords) : Transform(declaration(), keywords) {}

cv::Mat VerticalFlip::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  // True admits one-channel images as well as three-channel ones.
  require_rgb_image(image, class_name(), true);
  return apply_dihedral(image, Dihedral::FlipVertical, boxes);
}

}  // namespace orvane_data_processing::augment_transforms
