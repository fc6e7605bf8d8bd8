/*
 * Shifts colours in the AlexNet style. apply takes the 3x3 colour covariance of the image and its
 * eigen decomposition, and draws one normal weight per principal axis. It then adds the same
 * per-channel shift to every pixel through a per-channel lookup table.
 */
#include "augment_support/transforms/fancy_pca.hpp"

#include "augment_support/transforms/pixel_ops.hpp"
#include "core/random.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& FancyPCA::declaration() {
  static const Declaration declaration{
      "FancyPCA",
      {{"alpha", ParamKind::Double, 0.1,
        "standard deviation of the random weight of each principal axis"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Adds to every pixel the principal axes of the image's colours, each scaled by its "
      "eigenvalue and a normal random weight."};
  return declaration;
}

FancyPCA::FancyPCA(const Json& keywords) : Transform(declaration(), keywords) {
  alpha_ = param("alpha").get<double>();
  require_within(alpha_, 0, 1e6, "alpha");
}

cv::Mat FancyPCA::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  // The covariance of values scaled to 0..1.
  const cv::Matx33d covariance = pixel_statistics(image).covariance * (1.0 / (255.0 * 255.0));
  cv::Matx31d eigenvalues;
  cv::Matx33d eigenvectors;  // one axis per row
  // For a symmetric matrix, cv::eigen returns the eigenvalues in descending order and the
  // eigenvectors as rows.
  cv::eigen(covariance, eigenvalues, eigenvectors);
  cv::Vec3d shift;
  for (int k = 0; k < 3; ++k) {
    const double weight = random_source().normal(0.0, alpha_) * eigenvalues(k);
    for (int c = 0; c < 3; ++c) shift[c] += eigenvectors(k, c) * weight * 255.0;
  }
  // Every pixel of a channel gets the same shift, so one 256-entry table per channel covers the
  // whole image.
  return map_values(image, channel_value_table(3, [&shift](int c, int v) { return v + shift[c]; }));
}

}  // namespace orvane_data_processing::augment_transforms
