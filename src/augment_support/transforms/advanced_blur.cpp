/*
 * Blurs the image with a new random kernel on each call. The constructor reads and bounds-checks
 * every range once. apply draws a kernel size, two standard deviations, a rotation and a shape
 * exponent, then fills each weight with exp(-0.5 * q^beta), where q is the rotated quadratic form
 * of the pixel's offset. Each weight is scaled by its own noise draw, the weights are normalised
 * to sum to 1, and cv::filter2D does the convolution.
 */
#include "augment_support/transforms/advanced_blur.hpp"

#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"
#include "core/random.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& AdvancedBlur::declaration() {
  static const Declaration declaration{
      "AdvancedBlur",
      {{"blur_limit", ParamKind::Any, Json::array({3, 7}),
        "range [low, high] of the kernel size, or n for [3, n]"},
       {"sigma_x_limit", ParamKind::Any, Json::array({0.2, 1.0}),
        "range of the standard deviation along the kernel's first axis"},
       {"sigma_y_limit", ParamKind::Any, Json::array({0.2, 1.0}),
        "range of the standard deviation along the second axis"},
       {"rotate_limit", ParamKind::Any, 90,
        "range of the kernel's rotation in degrees, or x for [-x, x]"},
       {"beta_limit", ParamKind::Any, Json::array({0.5, 8.0}),
        "range of the shape exponent: below 1 a peaked kernel, above 1 a flat-topped one"},
       {"noise_limit", ParamKind::Any, Json::array({0.9, 1.1}),
        "range of the random factor on every kernel weight"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Blur by a generalised Gaussian kernel: anisotropic, rotated, of random shape and with "
      "multiplicative noise on its weights."};
  return declaration;
}

AdvancedBlur::AdvancedBlur(const Json& keywords) : Transform(declaration(), keywords) {
  // The parsed sizes are passed back to hold under the same name, so the parameter is recorded as
  // the sizes actually used.
  sizes_ = read_kernel_sizes(param("blur_limit"), "blur_limit", 3);
  hold("blur_limit", kernel_sizes_json(sizes_));
  sigma_x_ = read_ordered_range("sigma_x_limit");
  // A floor of 1e-3 keeps the 1 / (sx * sx) terms below finite and bounded.
  require_within(sigma_x_, 1e-3, 1000, "sigma_x_limit");
  sigma_y_ = read_ordered_range("sigma_y_limit");
  require_within(sigma_y_, 1e-3, 1000, "sigma_y_limit");
  rotation_ = read_ordered_limit("rotate_limit");
  beta_ = read_ordered_range("beta_limit");
  require_within(beta_, 1e-3, 100, "beta_limit");
  noise_ = read_ordered_range("noise_limit");
  // A low bound of 0 lets a weight's noise factor be zero, which is why the sum is checked before
  // dividing.
  require_within(noise_, 0, 100, "noise_limit");
}

cv::Mat AdvancedBlur::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const int size = draw_odd_kernel_size(sizes_);
  const double sx = draw_uniform(sigma_x_), sy = draw_uniform(sigma_y_);
  const double angle = draw_uniform(rotation_) * std::numbers::pi / 180.0;
  // Peaked and flat-topped shapes equally often when the range spans 1.
  double beta = 0;
  // This splits the draw at 1. With [0.5, 8], a plain uniform draw would fall below 1 about 7% of
  // the time; here it does so half the time.
  if (beta_.low < 1 && beta_.high > 1) {
    beta = random_source().chance(0.5) ? draw_uniform({beta_.low, 1.0})
                                       : draw_uniform({1.0, beta_.high});
  } else {
    beta = draw_uniform(beta_);
  }
  // The inverse covariance R diag(1/sx^2, 1/sy^2) R^T.
  const double c = std::cos(angle), s = std::sin(angle);
  // a, b and d are the entries of the symmetric 2x2 matrix. At angle 0 they reduce to 1/sx^2, 0
  // and 1/sy^2, an unrotated ellipse.
  const double a = c * c / (sx * sx) + s * s / (sy * sy);
  const double b = c * s * (1 / (sx * sx) - 1 / (sy * sy));
  const double d = s * s / (sx * sx) + c * c / (sy * sy);
  cv::Mat kernel(size, size, CV_32F);
  // The size is odd, so centre is the middle cell: size 7 gives centre 3 and offsets -3 to 3.
  const int centre = size / 2;
  double sum = 0;
  for (int y = 0; y < size; ++y) {
    float* row = kernel.ptr<float>(y);
    for (int x = 0; x < size; ++x) {
      const double u = x - centre, v = y - centre;
      // The matrix is positive definite, so form is never negative and pow with a fractional beta
      // stays defined. At the centre form is 0, giving a weight of 1 before noise.
      const double form = a * u * u + 2 * b * u * v + d * v * v;
      // A fresh noise factor is drawn for every cell, so size * size draws per call.
      const double weight = std::exp(-0.5 * std::pow(form, beta)) * draw_uniform(noise_);
      row[x] = static_cast<float>(weight);
      sum += weight;
    }
  }
  // Every weight is at least 0, so the sum is 0 only when all weights are, and then the division
  // is skipped.
  if (sum > 0) kernel /= sum;
  cv::Mat out;
  // A depth of -1 keeps the source depth for the output.
  cv::filter2D(image, out, -1, kernel);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
