/*
 * Sharpens an RGB image in one of two ways, chosen once in the constructor: a 3x3 kernel that
 * mixes the identity with a sharpening stencil, or unsharp masking that adds back the difference
 * from a Gaussian blur. Each apply call draws a blend share alpha, and a lightness for the kernel
 * path, from the configured ranges; boxes are not changed.
 */
#include "augment_support/transforms/sharpen.hpp"

#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& Sharpen::declaration() {
  static const Declaration declaration{
      "Sharpen",
      {{"alpha", ParamKind::Any, Json::array({0.2, 0.5}),
        "range of the share of the sharpened image, 0 to 1"},
       {"lightness", ParamKind::Any, Json::array({0.5, 1.0}),
        "range of the lightness of the sharpened image (kernel method)"},
       {"method", ParamKind::Text, "kernel",
        "'kernel' (a 3x3 sharpening kernel) or 'gaussian' (unsharp masking)"},
       {"kernel_size", ParamKind::Integer, 5, "odd size of the Gaussian kernel (gaussian method)"},
       {"sigma", ParamKind::Double, 1.0, "standard deviation of the Gaussian (gaussian method)"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Sharpens the image and blends the result with the original."};
  return declaration;
}

Sharpen::Sharpen(const Json& keywords) : Transform(declaration(), keywords) {
  alpha_ = read_ordered_range("alpha");
  require_within(alpha_, 0, 1, "alpha");
  lightness_ = read_ordered_range("lightness");
  require_within(lightness_, 0, 1000, "lightness");
  // Comparing with 1 selects the second listed option, 'gaussian'.
  gaussian_ = read_choice(param("method"), "method", {"kernel", "gaussian"}) == 1;
  const long long size = param("kernel_size").get<long long>();
  // GaussianBlur takes only odd kernel sides, so even sizes, sizes below 3 and sizes above 255 are
  // rejected here.
  if (size < 3 || size % 2 == 0 || size > 255) {
    throw ValueError("kernel_size must be odd, from 3 to 255");
  }
  kernel_size_ = static_cast<int>(size);
  sigma_ = param("sigma").get<double>();
  require_within(sigma_, 0, 1000, "sigma");
}

cv::Mat Sharpen::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const double alpha = draw_uniform(alpha_);
  const double lightness = draw_uniform(lightness_);
  cv::Mat out;
  if (gaussian_) {
    // image + alpha * (image - blurred)
    cv::GaussianBlur(image, out, cv::Size(kernel_size_, kernel_size_), sigma_);
    // Weights 1 + alpha and -alpha give image + alpha * (image - blurred); with alpha 0.3, a pixel
    // of 100 whose blur is 90 becomes 130 - 27 = 103.
    cv::addWeighted(image, 1 + alpha, out, -alpha, 0, out);
    return out;
  }
  // (1 - alpha) * identity + alpha * a Laplacian-style kernel whose centre
  // weight 8 + lightness keeps flat areas at lightness times their value.
  cv::Matx33f kernel = cv::Matx33f::all(-1.0F) * static_cast<float>(alpha);
  // With alpha 0.4 and lightness 0.5, the centre is 0.6 + 0.4 * 8.5 = 4.0 and the eight neighbours
  // add -3.2, so a flat area of 100 becomes 80.
  kernel(1, 1) = static_cast<float>((1 - alpha) + alpha * (8 + lightness));
  // Depth -1 keeps 8-bit output, so filter2D saturates results to 0..255.
  cv::filter2D(image, out, -1, kernel);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
