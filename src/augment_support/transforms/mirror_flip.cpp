#include "augment_support/transforms/mirror_flip.hpp"

#include <opencv2/core.hpp>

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
  cv::Mat out;
  cv::flip(image, out, 1);
  const double width = image.cols;
  for (Box& box : boxes) {
    const double x_min = width - box.x_max;
    box.x_max = width - box.x_min;
    box.x_min = x_min;
  }
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
