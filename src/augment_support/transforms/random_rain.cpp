/*
 * Reads and checks the rain settings. Each call draws one slant for all drops, scatters
 * line-shaped drops on a copy of the image, then box-blurs the result and scales it by the
 * brightness factor. The rain type sets the drop count per image area and the drop length, so
 * drop_length takes effect only for the default type. The blur goes through a thread_local buffer
 * reused across calls.
 */
#include "augment_support/transforms/random_rain.hpp"

#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/box_blur.hpp"
#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& RandomRain::declaration() {
  static const Declaration declaration{
      "RandomRain",
      {{"slant_range", ParamKind::Any, Json::array({-10, 10}),
        "range of the drops' horizontal slant in pixels"},
       {"drop_length", ParamKind::Any, nullptr,
        "drop length in pixels; None takes the rain type's length"},
       {"drop_width", ParamKind::Any, 1, "drop width in pixels"},
       {"drop_color", ParamKind::Any, Json::array({200, 200, 200}),
        "drop colour: red, green, blue"},
       {"blur_value", ParamKind::Any, 7, "size of the blur that goes with the rain"},
       {"brightness_coefficient", ParamKind::Any, 0.7, "factor on the image's brightness, (0, 1]"},
       {"rain_type", ParamKind::Any, "default", "'default', 'drizzle', 'heavy' or 'torrential'"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Slanted rain drops, then blur and dimming."};
  return declaration;
}

RandomRain::RandomRain(const Json& keywords) : Transform(declaration(), keywords) {
  slant_ = read_pair(param("slant_range"), "slant_range");
  require_ordered(slant_, "slant_range");
  require_within(slant_, -1000, 1000, "slant_range");
  rain_type_ = read_text(param("rain_type"), "rain_type");
  if (rain_type_ != "default" && rain_type_ != "drizzle" && rain_type_ != "heavy" &&
      rain_type_ != "torrential") {
    throw ValueError("rain_type must be 'default', 'drizzle', 'heavy' or 'torrential', got '" +
                     rain_type_ + "'");
  }
  const Json& length = param("drop_length");
  // A null drop_length selects the type's length; drop_length_ is then never read.
  default_length_ = length.is_null();
  if (!default_length_) {
    const long long value = read_int(length, "drop_length");
    // Bounding the value keeps it within int before the cast.
    if (value < 1 || value > 10000) throw ValueError("drop_length must lie between 1 and 10000");
    drop_length_ = static_cast<int>(value);
  }
  const long long width = read_int(param("drop_width"), "drop_width");
  if (width < 1 || width > 100) throw ValueError("drop_width must lie between 1 and 100");
  drop_width_ = static_cast<int>(width);
  drop_color_ = read_colour(param("drop_color"), "drop_color");
  const long long blur = read_int(param("blur_value"), "blur_value");
  if (blur < 1 || blur > 1000) throw ValueError("blur_value must lie between 1 and 1000");
  blur_value_ = static_cast<int>(blur);
  brightness_ = read_number(param("brightness_coefficient"), "brightness_coefficient");
  if (!(brightness_ > 0 && brightness_ <= 1))
    throw ValueError("brightness_coefficient must lie in (0, 1]");
}

cv::Mat RandomRain::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const int width = image.cols, height = image.rows;
  const long long area = static_cast<long long>(width) * height;
  // One drop per 600 pixels: 640 x 480 gives 307200 / 600 = 512 drops. Heavy keeps that count,
  // drizzle gets 307200 / 770 = 398, torrential 307200 / 500 = 614.
  long long drops = area / 600;
  int length = default_length_ ? 20 : drop_length_;
  if (rain_type_ == "drizzle") {
    drops = area / 770;
    length = 10;
  } else if (rain_type_ == "heavy") {
    length = 30;
  } else if (rain_type_ == "torrential") {
    drops = area / 500;
    length = 60;
  }
  // One slant for every drop, truncated toward zero, so a draw of -7.8 gives -7.
  const int slant = static_cast<int>(draw_uniform(slant_));
  cv::Mat out = image.clone();
  for (long long i = 0; i < drops; ++i) {
    // Both ends are inclusive. A negative slant lets x start up to slant pixels left of the image.
    // A positive one keeps x at most width - slant, so x + slant stays within width.
    const int x = static_cast<int>(slant < 0 ? draw_int(slant, width)
                                             : draw_int(0, std::max(0, width - slant)));
    // y stays at most height - length, so the lower end of the drop lies within the image. Drops
    // longer than the image start at 0.
    const int y = static_cast<int>(draw_int(0, std::max(0, height - length)));
    // cv::line clips segments that leave the image; drop_width_ is the line thickness.
    cv::line(out, {x, y}, {x + slant, y + length}, drop_color_, drop_width_);
  }
  // Blurred into a per-thread buffer and dimmed back into `out`: a fresh
  // image-sized buffer costs page faults on every call.
  thread_local cv::Mat blurred;
  // Blurring into the per-thread buffer leaves out free to take the dimmed result.
  box_blur(out, blurred, blur_value_, blur_value_);
  // convertTo multiplies each value by brightness_ and rounds with saturation back into out, so
  // 0.7 turns 200 into 140.
  blurred.convertTo(out, CV_8U, brightness_);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
