/*
 * Inverts every channel value of an RGB image, leaving boxes as they are.
 */
#include "augment_support/transforms/invert_img.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& InvertImg::declaration() {
  static const Declaration declaration{"InvertImg",
                                       {{"p", ParamKind::Double, 0.5, "probability of applying"}},
                                       "Inverts the image: every value v becomes 255 - v."};
  return declaration;
}

InvertImg::InvertImg(const Json& keywords) : Transform(declaration(), keywords) {}

// On 8-bit values bitwise_not equals 255 - v, so 0 becomes 255 and 200 becomes 55.
cv::Mat InvertImg::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  cv::Mat out;
  cv::bitwise_not(image, out);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
