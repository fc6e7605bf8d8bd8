#include "augment_support/strategies/speckle/speckle.hpp"

#include <algorithm>
#include <cmath>

#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::speckle {

using augment_support::ParamKind;

const augment_support::Declaration& SpeckleNoiseAugmentation::declaration() {
  static const augment_support::Declaration declaration{
      "SpeckleNoiseAugmentation",
      {{"prob", ParamKind::Double, 1.0, "stored, not used"},
       {"mean", ParamKind::Double, 0.0, "mean of the noise factor"},
       {"var", ParamKind::Double, 0.01, "variance of the noise factor"}},
      "Multiplicative Gaussian noise: v + v * n."};
  return declaration;
}

SpeckleNoiseAugmentation::SpeckleNoiseAugmentation(const augment_support::CallArgs& args) {
  const auto bound = augment_transforms::bind_arguments(declaration(), args);
  prob_ = bound["prob"].get<double>();
  mean_ = bound["mean"].get<double>();
  var_ = bound["var"].get<double>();
}

augment_support::AugmentResult SpeckleNoiseAugmentation::apply(const cv::Mat& image, Json bboxes,
                                                               std::string_view) const {
  augment_transforms::require_list_argument(bboxes, "bboxes");
  if (image.empty() || image.dims != 2) {
    throw odp::ValueError("speckle noise needs an image of rows x columns x channels");
  }
  // A negative variance has no standard deviation.
  if (!(var_ >= 0))
    throw odp::ValueError("scale < 0: the variance of speckle noise must not be negative");

  cv::Mat samples;
  image.convertTo(samples, CV_32F);
  cv::Mat noise(image.size(), CV_32FC(image.channels()));
  cv::RNG rng = augment_transforms::bulk_generator();
  rng.fill(noise, cv::RNG::NORMAL, mean_, std::sqrt(var_));

  cv::Mat out(image.size(), CV_8UC(image.channels()));
  const int values = image.cols * image.channels();
  for (int r = 0; r < image.rows; ++r) {
    const float* v = samples.ptr<float>(r);
    const float* n = noise.ptr<float>(r);
    uchar* dst = out.ptr<uchar>(r);
    for (int i = 0; i < values; ++i) {
      const float s = v[i] + v[i] * n[i];
      dst[i] = static_cast<uchar>(std::clamp(s, 0.0F, 255.0F));  // clipped, then truncated
    }
  }
  augment_support::log_strategy("Speckle noise applied with mean");
  return augment_support::make_result(std::move(out), std::move(bboxes));
}

}  // namespace orvane_data_processing::speckle
