/*
 * Applies multiplicative Gaussian noise directly, without a transform. The constructor copies
 * prob, mean and var from the bound parameters. apply draws one row of normal samples for each
 * image row, computes v + v * n for every value, and writes an 8-bit image with the same size and
 * channel count. Boxes are checked to be a list and then returned untouched.
 */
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
  // Channels are part of the Mat type, so a colour image still has dims == 2; only empty or
  // multi-dimensional arrays are rejected here.
  if (image.empty() || image.dims != 2) {
    throw odp::ValueError("speckle noise needs an image of rows x columns x channels");
  }
  // A negative variance has no standard deviation.
  if (!(var_ >= 0))
    throw odp::ValueError("scale < 0: the variance of speckle noise must not be negative");

  // Row by row with one small noise buffer: the whole-image float arrays
  // would cost more in memory traffic than the arithmetic.
  const int values = image.cols * image.channels();
  // Holds one sample per value, not per pixel, so each channel gets its own factor. For example,
  // 640 columns of a 3-channel image need 1920 samples per row.
  cv::Mat noise(1, values, CV_64F);  // v + v * n in double precision
  cv::Mat samples = image;
  // 8-bit and double images are read in place. Any other depth is converted to double once, so
  // speckle_row needs only those two element types.
  if (image.depth() != CV_8U && image.depth() != CV_64F) image.convertTo(samples, CV_64F);
  cv::RNG rng = augment_transforms::bulk_generator();
  cv::Mat out(image.size(), CV_8UC(image.channels()));
  // The variance becomes a standard deviation here: the default var 0.01 gives 0.1.
  const double stddev = std::sqrt(var_);
  auto speckle_row = [&](const auto* v, uchar* dst) {
    const double* n = noise.ptr<double>(0);
    for (int i = 0; i < values; ++i) {
      const double sample = static_cast<double>(v[i]);
      const double s = sample + sample * n[i];
      // For example, v = 200 with n = 0.3 gives 260, which is clipped to 255. v = 100 with n =
      // -0.055 gives 94.5, which becomes 94. Any n below -1 gives a negative result, clipped to 0.
      dst[i] = static_cast<uchar>(std::clamp(s, 0.0, 255.0));  // clipped, then truncated
    }
  };
  for (int r = 0; r < image.rows; ++r) {
    // The samples are redrawn for every row, so no two rows share noise.
    rng.fill(noise, cv::RNG::NORMAL, mean_, stddev);
    if (samples.depth() == CV_8U) {
      speckle_row(samples.ptr<uchar>(r), out.ptr<uchar>(r));
    } else {
      speckle_row(samples.ptr<double>(r), out.ptr<uchar>(r));
    }
  }
  augment_support::log_strategy("Speckle noise applied with mean");
  // The boxes come back as given, because the noise moves no pixels.
  return augment_support::make_result(std::move(out), std::move(bboxes));
}

}  // namespace orvane_data_processing::speckle
