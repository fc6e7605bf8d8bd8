#include "augment_support/transforms/text_image.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
// Longer texts leave the image anyway; this keeps a call's cost bounded.
constexpr std::size_t kLongestText = 1000;

int stroke_for(double font_size) {
  return std::max(1, static_cast<int>(std::lround(font_size / 16)));
}

}  // namespace

const Declaration& TextImage::declaration() {
  static const Declaration declaration{
      "TextImage",
      {{"text", ParamKind::Text, "Sample",
        "the text, one line of printable ASCII (other characters show as '?')"},
       {"font_size", ParamKind::Double, 32, "height of the capital letters in pixels, 1 to 1000"},
       {"font_color", ParamKind::Any, Json::array({0, 0, 0}), "RGB colour of the text"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Draws the text once, at a random place where it fits, in OpenCV's Hershey font."};
  return declaration;
}

TextImage::TextImage(const Json& keywords) : Transform(declaration(), keywords) {
  text_ = param("text").get<std::string>();
  if (text_.size() > kLongestText) {
    throw ValueError("text must hold at most " + std::to_string(kLongestText) + " characters");
  }
  // Line breaks and other control characters have no glyph.
  std::replace_if(
      text_.begin(), text_.end(), [](char c) { return c >= 0 && c < ' '; }, ' ');
  font_size_ = param("font_size").get<double>();
  require_within(font_size_, 1, 1000, "font_size");
  colour_ = read_colour(param("font_color"), "font_color");
}

cv::Mat TextImage::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  cv::Mat out = image.clone();
  if (text_.empty()) return out;
  const int stroke = stroke_for(font_size_);
  const double scale =
      cv::getFontScaleFromHeight(kFont, static_cast<int>(std::lround(font_size_)), stroke);
  int baseline = 0;
  const cv::Size size = cv::getTextSize(text_, kFont, scale, stroke, &baseline);
  // The text's box, from its top to below its descenders, inside the image
  // where it fits; a text wider or taller than the image starts at its edge.
  const int x = static_cast<int>(draw_int(0, std::max(0, image.cols - size.width)));
  const int top = static_cast<int>(draw_int(0, std::max(0, image.rows - size.height - baseline)));
  cv::putText(out, text_, cv::Point(x, top + size.height), kFont, scale, colour_, stroke,
              cv::LINE_AA);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
