/*
 * Converts RGB to gray by one of six methods chosen at construction, then repeats the result in
 * three equal channels. The constructor maps the method name to Method by its position in the
 * choice list, so the list and the enum order must match. The pca method projects the colours onto
 * their main axis, and two methods take each pixel's channel maximum and minimum.
 */
#include "augment_support/transforms/to_gray.hpp"

#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/pixel_ops.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// The projection of every pixel on the main axis of the colour cloud,
// stretched to 0..255 and oriented so that brighter stays brighter.
cv::Mat principal_component_gray(const cv::Mat& rgb) {
  const PixelStatistics statistics = pixel_statistics(rgb);
  cv::Mat eigenvalues, eigenvectors;
  // cv::eigen sorts eigenvalues in descending order, so row 0 of eigenvectors is the main axis.
  cv::eigen(cv::Mat(statistics.covariance), eigenvalues, eigenvectors);
  cv::Matx13f axis(static_cast<float>(eigenvectors.at<double>(0, 0)),
                   static_cast<float>(eigenvectors.at<double>(0, 1)),
                   static_cast<float>(eigenvectors.at<double>(0, 2)));
  // The sign of an eigenvector is arbitrary. Making its components sum to zero or more keeps the
  // projection rising as all channels rise.
  if (axis(0) + axis(1) + axis(2) < 0) axis = -axis;
  // The buffer is reused across calls on one thread. The returned gray is a separate Mat, so the
  // buffer never escapes.
  thread_local cv::Mat projected;  // per-thread working copy
  rgb.convertTo(projected, CV_32F);
  cv::transform(projected, projected, axis);
  double low = 0, high = 0;
  cv::minMaxLoc(projected, &low, &high);
  cv::Mat gray;
  // A flat image projects every pixel to the same value, so the result is all zero instead of
  // dividing by zero.
  if (high - low < 1e-6) {
    gray = cv::Mat(rgb.size(), CV_8U, cv::Scalar::all(0));
  } else {
    // A linear stretch from low to 0 and high to 255. For example, with low 10 and high 60 the
    // scale is 5.1 and the offset -51, so a projection of 30 gives 102.
    projected.convertTo(gray, CV_8U, 255.0 / (high - low), -low * 255.0 / (high - low));
  }
  return gray;
}

// Lightness L of CIE Lab, which OpenCV scales to 0..255.
cv::Mat lab_lightness(const cv::Mat& rgb) {
  cv::Mat lab, gray;
  cv::cvtColor(rgb, lab, cv::COLOR_RGB2Lab);
  cv::extractChannel(lab, gray, 0);
  return gray;
}

// (max + min) / 2, or only the max, of every pixel's channels.
cv::Mat channel_extremes(const cv::Mat& rgb, bool max_only) {
  cv::Mat channels[3], high, low, gray;
  cv::split(rgb, channels);
  cv::max(channels[0], channels[1], high);
  cv::max(high, channels[2], high);
  if (max_only) return high;
  cv::min(channels[0], channels[1], low);
  cv::min(low, channels[2], low);
  cv::addWeighted(high, 0.5, low, 0.5, 0, gray);
  return gray;
}

}  // namespace

const Declaration& ToGray::declaration() {
  static const Declaration declaration{
      "ToGray",
      {{"num_output_channels", ParamKind::Integer, 3, "channels of the result; only 3"},
       {"method", ParamKind::Text, "weighted_average",
        "'weighted_average', 'from_lab', 'desaturation', 'average', 'max' or 'pca'"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "A gray version of the image, repeated in all three channels."};
  return declaration;
}

ToGray::ToGray(const Json& keywords) : Transform(declaration(), keywords) {
  // Every image of the library is three-channel RGB; other counts cannot be kept.
  if (param("num_output_channels").get<long long>() != 3) {
    throw ValueError("num_output_channels must be 3: results are RGB images");
  }
  // The index returned by read_choice becomes the enum, which relies on the list order above.
  method_ = static_cast<Method>(
      read_choice(param("method"), "method",
                  {"weighted_average", "from_lab", "desaturation", "average", "max", "pca"}));
}

cv::Mat ToGray::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  cv::Mat gray;
  switch (method_) {
    case Method::WeightedAverage:  // ITU-R BT.601 luma
      cv::cvtColor(image, gray, cv::COLOR_RGB2GRAY);
      break;
    case Method::FromLab:
      gray = lab_lightness(image);
      break;
    case Method::Desaturation:
      gray = channel_extremes(image, false);
      break;
    case Method::Average:
      // A one-row matrix gives a single-channel result, saturated to 8 bits.
      cv::transform(image, gray, cv::Matx13f(1.0F / 3, 1.0F / 3, 1.0F / 3));
      break;
    case Method::Max:
      gray = channel_extremes(image, true);
      break;
    case Method::Pca:
      gray = principal_component_gray(image);
      break;
  }
  cv::Mat out;
  cv::cvtColor(gray, out, cv::COLOR_GRAY2RGB);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
