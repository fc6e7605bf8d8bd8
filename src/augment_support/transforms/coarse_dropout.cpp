/*
 * Fills random rectangular holes. The CoarseHoles member is built from the declared parameters.
 * apply asks it for hole rectangles within the image bounds and paints them with its fill settings
 * on a copy, leaving the boxes untouched.
 */
#include "augment_support/transforms/coarse_dropout.hpp"

#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& CoarseDropout::declaration() {
  static const Declaration declaration = [] {
    Declaration d{"CoarseDropout", CoarseHoles::params("image"),
                  "Fills rectangular holes cut at random places."};
    d.params.push_back(probability_param());
    return d;
  }();
  return declaration;
}

CoarseDropout::CoarseDropout(const Json& keywords)
    : Transform(declaration(), keywords), holes_(params()) {}

cv::Mat CoarseDropout::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name(), true);
  std::vector<cv::Rect> holes;
  holes_.draw(cv::Rect(0, 0, image.cols, image.rows), holes);
  cv::Mat out = image.clone();
  holes_.fill().fill(out, holes);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
