#include "augment_support/transforms/downscale.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

int read_interpolation(const Json& pair, const char* key) {
  const Json* value = find_key(pair, key);
  if (value == nullptr)
    throw ValueError(std::string("interpolation_pair needs the key '") + key + "'");
  const long long code = read_int(*value, std::string("interpolation_pair['") + key + "']");
  if (code < cv::INTER_NEAREST || code > cv::INTER_LANCZOS4) {
    throw ValueError(std::string("interpolation_pair['") + key +
                     "'] must be an OpenCV interpolation code (0 to 4), got " +
                     std::to_string(code));
  }
  return static_cast<int>(code);
}

}  // namespace

const Declaration& Downscale::declaration() {
  static const Declaration declaration{
      "Downscale",
      {{"scale_range", ParamKind::Any, Json::array({0.25, 0.25}),
        "range of the shrink factor, inside (0, 1)"},
       {"interpolation_pair", ParamKind::Any, Json{{"downscale", 0}, {"upscale", 0}},
        "OpenCV interpolation codes: {'downscale': code, 'upscale': code}"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Shrinks the image and enlarges it back to its size."};
  return declaration;
}

Downscale::Downscale(const Json& keywords) : Transform(declaration(), keywords) {
  scale_ = read_pair(param("scale_range"), "scale_range");
  require_ordered(scale_, "scale_range");
  if (!(scale_.low > 0 && scale_.high < 1)) {
    throw ValueError("scale_range must lie inside (0, 1), got " + to_text(param("scale_range")));
  }
  const Json& pair = param("interpolation_pair");
  if (!pair.is_object()) throw_argument_type_error("interpolation_pair", "dict", pair);
  down_interpolation_ = read_interpolation(pair, "downscale");
  up_interpolation_ = read_interpolation(pair, "upscale");
}

cv::Mat Downscale::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name(), true);
  const double scale = draw_uniform(scale_);
  const cv::Size small(std::max(1, static_cast<int>(std::lround(image.cols * scale))),
                       std::max(1, static_cast<int>(std::lround(image.rows * scale))));
  cv::Mat shrunk, out;
  cv::resize(image, shrunk, small, 0, 0, down_interpolation_);
  cv::resize(shrunk, out, image.size(), 0, 0, up_interpolation_);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
