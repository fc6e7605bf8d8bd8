/*
 * Applies a fixed 3-by-3 sepia matrix to every RGB pixel through cv::transform. Only p is
 * configurable, and boxes are unchanged.
 */
#include "augment_support/transforms/to_sepia.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& ToSepia::declaration() {
  static const Declaration declaration{
      "ToSepia",
      {{"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Sepia tone: each output channel a fixed weighted sum of red, green and blue."};
  return declaration;
}

ToSepia::ToSepia(const Json& keywords) : Transform(declaration(), keywords) {}

cv::Mat ToSepia::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  // Rows are the output red, green and blue; saturated at 255.
  static const cv::Matx33f kSepia(0.393F, 0.769F, 0.189F,  //
                                  0.349F, 0.686F, 0.168F,  //
                                  0.272F, 0.534F, 0.131F);
  cv::Mat out;
  // Sums above 255 saturate: white gives red (0.393 + 0.769 + 0.189) * 255, about 344, which is
  // stored as 255.
  cv::transform(image, out, kSepia);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
