/*
 * Transpose declares only the probability keyword. Each call checks the image and passes it, with
 * its boxes, to the shared dihedral helper, which swaps rows and columns and moves the boxes the
 * same way.
 */
#include "augment_support/transforms/transpose.hpp"

#include "augment_support/transforms/dihedral.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& Transpose::declaration() {
  static const Declaration declaration{
      "Transpose",
      {probability_param()},
      "Transposes the image about its main diagonal: a W x H image becomes H x W."};
  return declaration;
}

Transpose::Transpose(const Json& keywords) : Transform(declaration(), keywords) {}

cv::Mat Transpose::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  // True admits one-channel images as well as three-channel ones.
  require_rgb_image(image, class_name(), true);
  return apply_dihedral(image, Dihedral::Transpose, boxes);
}

}  // namespace orvane_data_processing::augment_transforms
