/*
 * Reads a range of structuring-element sizes and a choice of operation at construction. On each
 * call it draws a size, builds an ellipse of that size and dilates or erodes the whole image with
 * it. Boxes are left as they are.
 */
#include "augment_support/transforms/morphological.hpp"

#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& Morphological::declaration() {
  static const Declaration declaration{
      "Morphological",
      {{"scale", ParamKind::Any, Json::array({2, 3}),
        "range [low, high] of the structuring element's size, or one size"},
       {"operation", ParamKind::Text, "dilation", "'dilation' or 'erosion'"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Dilates (brightens and thickens light areas) or erodes the image with an ellipse of a "
      "random size."};
  return declaration;
}

Morphological::Morphological(const Json& keywords) : Transform(declaration(), keywords) {
  const Json& scale = param("scale");
  if (scale.is_array()) {
    if (scale.size() != 2) {
      throw ValueError("scale must be an integer or [low, high], got " + to_text(scale));
    }
    size_low_ = read_int(scale[0], "scale");
    size_high_ = read_int(scale[1], "scale");
  } else {
    // One integer fixes the size, so scale 3 always uses a 3 x 3 ellipse.
    size_low_ = size_high_ = read_int(scale, "scale");
  }
  // Sizes must lie in 1 to 255 with low <= high; for example, [3, 2] or [0, 4] throws.
  if (size_low_ < 1 || size_low_ > size_high_ || size_high_ > 255) {
    throw ValueError("scale must give sizes from 1 to 255 with low <= high, got " + to_text(scale));
  }
  // read_choice gives the index in the list, and index 0 is "dilation".
  dilation_ = read_choice(param("operation"), "operation", {"dilation", "erosion"}) == 0;
}

cv::Mat Morphological::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  // A new size is drawn from the stored bounds on every call.
  const int size = static_cast<int>(draw_int(size_low_, size_high_));
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(size, size));
  cv::Mat out;
  // Dilation takes the largest value under the ellipse around each pixel, which widens bright
  // areas; erosion takes the smallest, which widens dark ones.
  if (dilation_) {
    cv::dilate(image, out, element);
  } else {
    cv::erode(image, out, element);
  }
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
