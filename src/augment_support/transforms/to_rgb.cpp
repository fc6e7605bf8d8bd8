/*
 * Makes sure the result has three channels. Three-channel input is returned as a copy, and
 * one-channel input is repeated by GRAY2RGB; any other input is rejected by require_rgb_image. p
 * defaults to 1.0, unlike most transforms.
 */
#include "augment_support/transforms/to_rgb.hpp"

#include <opencv2/imgproc.hpp>

#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& ToRGB::declaration() {
  static const Declaration declaration{
      "ToRGB",
      {{"num_output_channels", ParamKind::Integer, 3, "channels of the result; only 3"},
       {"p", ParamKind::Double, 1.0, "probability of applying"}},
      "Makes an RGB image: gray is repeated in all three channels, RGB stays as it is."};
  return declaration;
}

ToRGB::ToRGB(const Json& keywords) : Transform(declaration(), keywords) {
  // Every image of the library is three-channel RGB; other counts cannot be kept.
  if (param("num_output_channels").get<long long>() != 3) {
    throw ValueError("num_output_channels must be 3: results are RGB images");
  }
}

cv::Mat ToRGB::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name(), true);
  // The clone keeps the result from sharing pixel data with the input.
  if (image.channels() == 3) return image.clone();
  cv::Mat out;
  cv::cvtColor(image, out, cv::COLOR_GRAY2RGB);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
