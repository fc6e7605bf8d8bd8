/*
 * Rotates by a drawn number of quarter turns and passes the boxes to apply_dihedral, so they move
 * with the image.
 */
#include "augment_support/transforms/random_rotate_90.hpp"

#include "augment_support/transforms/dihedral.hpp"
#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& RandomRotate90::declaration() {
  static const Declaration declaration{
      "RandomRotate90",
      {probability_param()},
      "Rotates the image counter-clockwise by 0, 1, 2 or 3 quarter turns, drawn evenly."};
  return declaration;
}

RandomRotate90::RandomRotate90(const Json& keywords) : Transform(declaration(), keywords) {}

cv::Mat RandomRotate90::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  static constexpr Dihedral kTurns[] = {Dihedral::Identity, Dihedral::Rotate90, Dihedral::Rotate180,
                                        Dihedral::Rotate270};
  // draw_int(0, 3) picks an index into the four turns, and the identity is one of them, so some
  // applied calls leave the image as it was.
  return apply_dihedral(image, kTurns[draw_int(0, 3)], boxes);
}

}  // namespace orvane_data_processing::augment_transforms
