/*
 * Each call picks one of eight dihedral elements and passes the image and its boxes to
 * apply_dihedral, which moves the boxes along with the pixels.
 */
#include "augment_support/transforms/d4.hpp"

#include "augment_support/transforms/dihedral.hpp"
#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& D4::declaration() {
  static const Declaration declaration{
      "D4",
      {probability_param()},
      "Applies one of the eight symmetries of a square, drawn evenly (the identity included)."};
  return declaration;
}

D4::D4(const Json& keywords) : Transform(declaration(), keywords) {}

cv::Mat D4::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  static constexpr Dihedral kElements[] = {
      Dihedral::Identity,     Dihedral::Rotate90,       Dihedral::Rotate180, Dihedral::Rotate270,
      Dihedral::FlipVertical, Dihedral::FlipHorizontal, Dihedral::Transpose, Dihedral::Transverse};
  // draw_int(0, 7) can index all eight entries, so each element, the identity included, has a 1 in
  // 8 chance whenever apply runs.
  return apply_dihedral(image, kElements[draw_int(0, 7)], boxes);
}

}  // namespace orvane_data_processing::augment_transforms
