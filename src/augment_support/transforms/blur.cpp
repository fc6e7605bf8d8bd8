/*
 * Applies a box blur with a square, odd kernel size drawn on each call from the sizes read at
 * construction. box_blur does the averaging.
 */
#include "augment_support/transforms/blur.hpp"

#include "augment_support/transforms/box_blur.hpp"
#include "augment_support/transforms/kernel_sizes.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& Blur::declaration() {
  static const Declaration declaration{
      "Blur",
      {{"blur_limit", ParamKind::Any, 7,
        "largest kernel size, or a range [low, high] of kernel sizes"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Box blur with an odd kernel size drawn from [3, blur_limit]."};
  return declaration;
}

Blur::Blur(const Json& keywords) : Transform(declaration(), keywords) {
  // The sizes are read with 3 as the floor, then passed back to hold under the same name.
  sizes_ = read_kernel_sizes(param("blur_limit"), "blur_limit", 3);
  hold("blur_limit", kernel_sizes_json(sizes_));
}

cv::Mat Blur::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name(), true);
  // The same drawn size serves both axes, so the window is always square.
  const int size = draw_odd_kernel_size(sizes_);
  return box_blur(image, size, size);
}

}  // namespace orvane_data_processing::augment_transforms
