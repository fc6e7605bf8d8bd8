/*
 * Makes snow by bleaching: pixels whose HLS lightness lies below a threshold set by a drawn snow
 * level are brightened by brightness_coeff, capped at 255, while hue and saturation stay the same.
 * apply builds a 256-entry lightness table once per call. It then converts the image to HLS band
 * by band, remaps only the lightness byte and converts each band back into the output.
 */
#include "augment_support/transforms/random_snow.hpp"

#include <algorithm>
#include <array>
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
       {"snow_point_lower", ParamKind::Any, nullptr, "lower end of snow_point_range (older form)"},
       {"snow_point_upper", ParamKind::Any, nullptr, "upper end of snow_point_range (older form)"},
       {"brightness_coef", ParamKind::Any, nullptr, "brightness_coeff under its older name"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Snow: the darker pixels (below a threshold set by the snow level) are lightened."};
  return declaration;
}

RandomSnow::RandomSnow(const Json& keywords) : Transform(declaration(), keywords) {
  // When the older brightness_coef keyword is given it replaces brightness_coeff; giving both
  // explicitly is an error.
  if (const Json& older = param("brightness_coef"); !older.is_null()) {
    if (was_given("brightness_coeff")) {
      throw ValueError("RandomSnow: give either brightness_coeff or brightness_coef, not both");
    }
    hold("brightness_coeff", older);
  }
  merge_range_ends("snow_point_range", "snow_point_lower", "snow_point_upper");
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
  // The threshold runs from 85 at snow level 0 to 212.5 at level 1; e.g. level 0.2 gives 110.5, so
  // with coefficient 2.5 a lightness of 100 becomes 250, 110 is capped at 255, and 111 stays as it
  // is.
  const double threshold = snow_point * 255 / 2 + 255.0 / 3;
  std::array<uchar, 256> lightness{};
  for (int v = 0; v < 256; ++v) {
    lightness[v] = v < threshold ? cv::saturate_cast<uchar>(std::min(255.0, v * brightness_coeff_))
                                 : static_cast<uchar>(v);
  }
  // A band of rows at a time: the HLS copy of a band stays in cache between
  // the two conversions, and only the lightness byte is looked up.
  constexpr int kBandRows = 16;
  // thread_local lets calls running at the same time on one const object each keep their own
  // buffer, reused across bands and calls.
  thread_local cv::Mat hls;  // per-thread working copy of one band
  cv::Mat out(image.size(), image.type());
  for (int top = 0; top < image.rows; top += kBandRows) {
    const cv::Range band(top, std::min(image.rows, top + kBandRows));
    cv::cvtColor(image.rowRange(band), hls, cv::COLOR_RGB2HLS);
    for (int r = 0; r < hls.rows; ++r) {
      auto* pixel = hls.ptr<cv::Vec3b>(r);
      for (int c = 0; c < hls.cols; ++c) pixel[c][1] = lightness[pixel[c][1]];
    }
    // Named so that cvtColor can bind it as its output; its size and type already match, so the
    // conversion writes straight into out.
    cv::Mat target = out.rowRange(band);
    cv::cvtColor(hls, target, cv::COLOR_HLS2RGB);
  }
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
