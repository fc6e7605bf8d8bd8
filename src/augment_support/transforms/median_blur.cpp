/*
 * Declares MedianBlur's parameters, turns blur_limit into a kernel-size range once at
 * construction, and median-filters each image with a size drawn from that range.
 */
#include "augment_support/transforms/median_blur.hpp"

#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/median_filter.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& MedianBlur::declaration() {
  static const Declaration declaration{
      "MedianBlur",
      {{"blur_limit", ParamKind::Any, 7, "range [low, high] of the kernel size, or n for [3, n]"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Median blur with an odd kernel size drawn from [3, blur_limit]."};
  return declaration;
}

MedianBlur::MedianBlur(const Json& keywords) : Transform(declaration(), keywords) {
  sizes_ = read_kernel_sizes(param("blur_limit"), "blur_limit", 3);
  // Keeps the range in its list form, so an integer 7 is held as [3, 7].
  hold("blur_limit", kernel_sizes_json(sizes_));
}

cv::Mat MedianBlur::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const int size = draw_odd_kernel_size(sizes_);
  // An even size, returned for a range with no odd size such as [4, 4], is raised to the next odd
  // one, because median_filter takes only odd sizes.
  return median_filter(image, size % 2 == 1 ? size : size + 1);
}

}  // namespace orvane_data_processing::augment_transforms
