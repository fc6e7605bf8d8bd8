#include "augment_support/transforms/random_snow.hpp"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& RandomSnow::declaration() {
  static const Declaration declaration{
      "RandomSnow",
      {{"brightness_coeff", ParamKind::Any, 2.5, "factor on the lightness of the snowed pixels"},
       {"snow_point_range", ParamKind::Any, Json::array({0.1, 0.3}),
        "range of the snow level, 0 to 1"},
       {"method", ParamKind::Any, "bleach", "rendering method; 'bleach'"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Snow: the darker pixels (below a threshold set by the snow level) are lightened."};
  return declaration;
}

RandomSnow::RandomSnow(const Json& keywords) : Transform(declaration(), keywords) {
  brightness_coeff_ = read_number(param("brightness_coeff"), "brightness_coeff");
  require_within(brightness_coeff_, 0, 1000, "brightness_coeff");
  snow_point_ = read_pair(param("snow_point_range"), "snow_point_range");
  require_ordered(snow_point_, "snow_point_range");
  require_within(snow_point_, 0, 1, "snow_point_range");
  const std::string method = read_text(param("method"), "method");
  if (method != "bleach") throw ValueError("method must be 'bleach', got '" + method + "'");
}

cv::Mat RandomSnow::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const double snow_point = draw_uniform(snow_point_);
  const double threshold = snow_point * 255 / 2 + 255.0 / 3;
  cv::Mat lut(1, 256, CV_8UC3);
  for (int v = 0; v < 256; ++v) {
    const uchar lightness = v < threshold
                                ? cv::saturate_cast<uchar>(std::min(255.0, v * brightness_coeff_))
                                : static_cast<uchar>(v);
    lut.at<cv::Vec3b>(0, v) = cv::Vec3b(static_cast<uchar>(v), lightness, static_cast<uchar>(v));
  }
  // Working copies live per thread: fresh image-sized buffers cost page
  // faults on every call, the arithmetic does not.
  thread_local cv::Mat hls;
  cv::Mat out;
  cv::cvtColor(image, hls, cv::COLOR_RGB2HLS);
  cv::LUT(hls, lut, hls);
  cv::cvtColor(hls, out, cv::COLOR_HLS2RGB);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
