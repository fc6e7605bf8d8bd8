/*
 * Declares MirrorFlip with only a probability, and on each call checks the image, then mirrors it
 * and its boxes left to right with the shared dihedral helper.
 */
#include "augment_support/transforms/mirror_flip.hpp"

#include "augment_support/transforms/dihedral.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& MirrorFlip::declaration() {
  static const Declaration declaration{"MirrorFlip",
                                       {{"p", ParamKind::Double, 0.5, "probability of mirroring"}},
                                       "Mirrors the image about its vertical centre line."};
  return declaration;
}

MirrorFlip::MirrorFlip(const Json& keywords) : Transform(declaration(), keywords) {}

cv::Mat MirrorFlip::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  // The boxes go to the helper with the image, so they move with the pixels.
  return apply_dihedral(image, Dihedral::FlipHorizontal, boxes);
}

}  // namespace orvane_data_processing::augment_transforms
