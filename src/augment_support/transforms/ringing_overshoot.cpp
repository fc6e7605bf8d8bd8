/*
 * Filters an RGB image with a circular sinc kernel whose size and cutoff are drawn on each call.
 * The kernel's negative lobes leave ringing and overshoot at edges.
 */
#include "augment_support/transforms/ringing_overshoot.hpp"

#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& RingingOvershoot::declaration() {
  static const Declaration declaration{
      "RingingOvershoot",
      {{"blur_limit", ParamKind::Any, Json::array({7, 15}),
        "range [low, high] of the kernel size, or n for [3, n]"},
       {"cutoff", ParamKind::Any, Json::array({std::numbers::pi / 4, std::numbers::pi / 2}),
        "range of the cut-off frequency in radians per pixel, above 0 and up to pi"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Ringing and overshoot around edges, as a sharp low-pass filter leaves them: a "
      "circular sinc kernel."};
  return declaration;
}

RingingOvershoot::RingingOvershoot(const Json& keywords) : Transform(declaration(), keywords) {
  sizes_ = read_kernel_sizes(param("blur_limit"), "blur_limit", 3);
  hold("blur_limit", kernel_sizes_json(sizes_));
  cutoff_ = read_ordered_range("cutoff");
  // The lower bound of 1e-6 keeps the cutoff above zero. At zero every weight, and so their sum,
  // would be zero.
  require_within(cutoff_, 1e-6, std::numbers::pi, "cutoff");
}

cv::Mat RingingOvershoot::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const int size = draw_odd_kernel_size(sizes_);
  const double cutoff = draw_uniform(cutoff_);
  // The impulse response of an ideal circular low-pass filter:
  // cutoff * J1(cutoff * r) / (2 pi r), cutoff^2 / (4 pi) at the centre.
  cv::Mat kernel(size, size, CV_32F);
  // Sizes are odd, so size/2 is the exact centre. Size 7 gives centre 3, and the corner then lies
  // at radius hypot(3,3), about 4.24.
  const int centre = size / 2;
  double sum = 0;
  for (int y = 0; y < size; ++y) {
    float* row = kernel.ptr<float>(y);
    for (int x = 0; x < size; ++x) {
      const double r = std::hypot(x - centre, y - centre);
      const double weight =
          r == 0 ? cutoff * cutoff / (4 * std::numbers::pi)
                 : cutoff * std::cyl_bessel_j(1.0, cutoff * r) / (2 * std::numbers::pi * r);
      row[x] = static_cast<float>(weight);
      sum += weight;
    }
  }
  // Dividing by the sum makes the weights total 1, so flat regions keep their value while the
  // negative lobes still ring around edges.
  kernel /= sum;
  cv::Mat out;
  // Depth -1 keeps 8-bit output, which saturates the overshoot and undershoot. The kernel is
  // symmetric, so filter2D's correlation equals convolution, and the boxes stay unchanged.
  cv::filter2D(image, out, -1, kernel);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
