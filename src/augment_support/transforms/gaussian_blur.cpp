/*
 * Blurs with a Gaussian whose odd kernel size and sigma are drawn on each call from ranges that
 * the constructor reads and checks. A zero size or a zero sigma is left for OpenCV to derive from
 * the other value.
 */
#include "augment_support/transforms/gaussian_blur.hpp"

#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& GaussianBlur::declaration() {
  static const Declaration declaration{
      "GaussianBlur",
      {{"blur_limit", ParamKind::Any, Json::array({3, 7}),
        "range [low, high] of the kernel size, or n for [3, n]; [0, 0] derives the size from "
        "sigma"},
       {"sigma_limit", ParamKind::Any, 0,
        "range [low, high] of the standard deviation, or x for [0, x]; 0 derives it from the "
        "size"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Gaussian blur with an odd kernel size and a standard deviation drawn from ranges."};
  return declaration;
}

GaussianBlur::GaussianBlur(const Json& keywords) : Transform(declaration(), keywords) {
  sizes_ = read_kernel_sizes(param("blur_limit"), "blur_limit", 0);
  // The normalised sizes are recorded back under blur_limit.
  hold("blur_limit", kernel_sizes_json(sizes_));
  sigma_ = read_ordered_range("sigma_limit", 0.0);
  require_within(sigma_, 0, 1000, "sigma_limit");
  // With both upper ends at 0, every draw would give neither a size nor a sigma for OpenCV to work
  // from.
  if (sizes_.high == 0 && sigma_.high == 0) {
    throw ValueError("GaussianBlur needs a kernel size or a sigma above 0");
  }
}

cv::Mat GaussianBlur::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const int size = draw_odd_kernel_size(sizes_);
  double sigma = draw_uniform(sigma_);
  // A size of 0 is taken from sigma; a tiny sigma then means no blur.
  if (size == 0 && sigma <= 0) sigma = 1e-3;
  cv::Mat out;
  // A positive size with a sigma of 0 makes OpenCV derive sigma from the size.
  cv::GaussianBlur(image, out, cv::Size(size, size), sigma);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
