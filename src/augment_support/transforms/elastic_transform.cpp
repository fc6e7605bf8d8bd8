#include "augment_support/transforms/elastic_transform.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/remap_tables.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// Kernel side of the approximate mode, as the well-known transform uses.
constexpr int kApproximateKernel = 17;
// A Gaussian this wide (in grid nodes) smooths a coarse field as well as the
// full one; wider sigmas are computed on a grid of sigma / 4 pixels.
constexpr double kNodesPerSigma = 4;

}  // namespace

const Declaration& ElasticTransform::declaration() {
  static const Declaration declaration{
      "ElasticTransform",
      {{"alpha", ParamKind::Double, 200.0, "strength of the displacement, in pixels per unit"},
       {"sigma", ParamKind::Double, 10.0, "Gaussian smoothing of the field, in pixels"},
       interpolation_param(),
       {"approximate", ParamKind::Boolean, false,
        "smooth with a fixed 17 x 17 kernel at full resolution"},
       {"same_dxdy", ParamKind::Boolean, false, "one field for both axes"},
       mask_interpolation_param(),
       {"noise_distribution", ParamKind::Text, "gaussian",
        "noise of the field: 'gaussian' or 'uniform'"},
       border_mode_param(),
       fill_param(),
       fill_mask_param(),
       probability_param()},
      "Elastic deformation by a smoothed random displacement field."};
  return declaration;
}

ElasticTransform::ElasticTransform(const Json& keywords) : Transform(declaration(), keywords) {
  alpha_ = param("alpha").get<double>();
  sigma_ = param("sigma").get<double>();
  if (!(alpha_ >= 0 && std::isfinite(alpha_))) throw ValueError("alpha must be 0 or more");
  if (!(sigma_ > 0 && std::isfinite(sigma_))) throw ValueError("sigma must be above 0");
  approximate_ = param("approximate").get<bool>();
  same_dxdy_ = param("same_dxdy").get<bool>();
  const std::string noise = param("noise_distribution").get<std::string>();
  if (noise != "gaussian" && noise != "uniform") {
    throw ValueError("noise_distribution must be 'gaussian' or 'uniform', got '" + noise + "'");
  }
  gaussian_noise_ = noise == "gaussian";
  warp_ = read_warp_settings(params());
}

cv::Mat ElasticTransform::displacement(cv::Size size) const {
  // Smoothing white noise on a grid k times coarser keeps the field's spread
  // when the noise is k times weaker (each node stands for k x k pixels).
  const double step = approximate_ ? 1.0 : std::max(1.0, sigma_ / kNodesPerSigma);
  const cv::Size grid = approximate_ ? size : coarse_grid(size, step);
  const double spacing = std::sqrt(static_cast<double>(size.area()) / grid.area());
  const double noise_scale = 1.0 / spacing;
  cv::RNG rng = bulk_generator();
  cv::Mat field(grid, same_dxdy_ ? CV_32FC1 : CV_32FC2);
  if (gaussian_noise_) {
    rng.fill(field, cv::RNG::NORMAL, 0.0, noise_scale);
  } else {
    rng.fill(field, cv::RNG::UNIFORM, -noise_scale, noise_scale);
  }
  if (approximate_) {
    cv::GaussianBlur(field, field, {kApproximateKernel, kApproximateKernel}, sigma_, sigma_,
                     cv::BORDER_REFLECT_101);
  } else {
    const double node_sigma = sigma_ / spacing;
    cv::GaussianBlur(field, field, {0, 0}, node_sigma, node_sigma, cv::BORDER_REFLECT_101);
  }
  field *= alpha_;
  if (same_dxdy_) cv::merge(std::vector<cv::Mat>{field, field}, field);
  return field;
}

cv::Mat ElasticTransform::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  const cv::Mat field = displacement(image.size());
  return remap_by_displacement(image, field, warp_, boxes);
}

}  // namespace orvane_data_processing::augment_transforms
