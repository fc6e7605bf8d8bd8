/*
 * Randomly alters brightness, contrast, saturation and hue. apply draws one factor per property,
 * shuffles the four steps, runs them in that order, and skips any step whose draw is neutral.
 * Brightness and contrast are byte lookup tables, saturation is a blend with greyscale, and hue is
 * a table applied through map_hsv_values.
 */
#include "augment_support/transforms/chroma_jitter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/pixel_ops.hpp"
#include "augment_support/transforms/random_draws.hpp"
#include "core/random.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// A single number b stands for [max(0, 1 - b), 1 + b].
Range read_factor(const Transform& transform, const char* name, Json& held) {
  const Json& value = transform.param(name);
  Range range;
  if (value.is_number() && !value.is_boolean()) {
    const double b = read_number(value, name);
    require_within(b, 0, INFINITY, name);
    // Example: b = 0.3 gives [0.7, 1.3]; b = 1.5 gives [0, 2.5], the low end clamped so a factor
    // never goes negative.
    range = {std::max(0.0, 1 - b), 1 + b};
    held = Json::array({range.low, range.high});
  } else {
    range = read_pair(value, name);
    held = value;
  }
  require_ordered(range, name);
  require_within(range, 0, INFINITY, name);
  return range;
}

cv::Mat apply_lut(const cv::Mat& image, double scale, double shift) {
  cv::Mat lut(1, 256, CV_8U);
  // saturate_cast rounds and clamps each entry to 0..255, so with brightness 1.2, 200 maps to 240
  // and 250 to 255.
  for (int v = 0; v < 256; ++v) lut.at<uchar>(0, v) = cv::saturate_cast<uchar>(v * scale + shift);
  cv::Mat out;
  cv::LUT(image, lut, out);
  return out;
}

cv::Mat gray_of(const cv::Mat& image) {
  cv::Mat gray;
  cv::cvtColor(image, gray, cv::COLOR_RGB2GRAY);
  return gray;
}

}  // namespace

const Declaration& ChromaJitter::declaration() {
  static const Declaration declaration{
      "ChromaJitter",
      {{"brightness", ParamKind::Any, Json::array({0.8, 1.2}), "brightness factor range"},
       {"contrast", ParamKind::Any, Json::array({0.8, 1.2}), "contrast factor range"},
       {"saturation", ParamKind::Any, Json::array({0.8, 1.2}), "saturation factor range"},
       {"hue", ParamKind::Any, Json::array({-0.5, 0.5}),
        "hue shift range, fractions of the hue circle"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Random brightness, contrast, saturation and hue, applied in a random order."};
  return declaration;
}

ChromaJitter::ChromaJitter(const Json& keywords) : Transform(declaration(), keywords) {
  Json held;
  brightness_ = read_factor(*this, "brightness", held);
  hold("brightness", held);
  contrast_ = read_factor(*this, "contrast", held);
  hold("contrast", held);
  saturation_ = read_factor(*this, "saturation", held);
  hold("saturation", held);
  hue_ = read_ordered_limit("hue");
  require_within(hue_, -0.5, 0.5, "hue");
}

cv::Mat ChromaJitter::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const double brightness = draw_uniform(brightness_);
  const double contrast = draw_uniform(contrast_);
  const double saturation = draw_uniform(saturation_);
  const double hue = draw_uniform(hue_);
  std::array<int, 4> order{0, 1, 2, 3};
  random_source().with_engine(
      [&](auto& engine) { std::shuffle(order.begin(), order.end(), engine); });

  cv::Mat current = image;
  for (int step : order) {
    switch (step) {
      case 0:
        if (brightness != 1.0) current = apply_lut(current, brightness, 0);
        break;
      case 1:
        if (contrast != 1.0) {
          const double mean = cv::mean(gray_of(current))[0];
          // A shift of mean*(1-contrast) keeps the grey mean fixed and stretches values away from
          // it: mean 100, contrast 1.5 gives shift -50, so 100 stays 100 and 140 becomes 160.
          current = apply_lut(current, contrast, mean * (1 - contrast));
        }
        break;
      case 2:
        if (saturation != 1.0) {
          thread_local cv::Mat gray3;  // per-thread working copy
          cv::Mat out;
          cv::cvtColor(gray_of(current), gray3, cv::COLOR_GRAY2RGB);
          // The result is current*saturation + grey*(1-saturation), saturated to 0..255, so 0
          // gives greyscale and values above 1 push colours away from grey.
          cv::addWeighted(current, saturation, gray3, 1 - saturation, 0, out);
          current = out;
        }
        break;
      default:
        if (hue != 0.0) {
          cv::Mat lut(1, 256, CV_8UC3);
          const double shift = hue * 180.0;
          for (int v = 0; v < 256; ++v) {
            // The inner fmod can be negative, so adding 180 and wrapping again keeps h in 0..179:
            // hue -0.1 gives shift -18, and v = 5 maps to 167. The other two table channels are
            // identity.
            const double h = std::fmod(std::fmod(v + shift, 180.0) + 180.0, 180.0);
            lut.at<cv::Vec3b>(0, v) =
                cv::Vec3b(static_cast<uchar>(h), static_cast<uchar>(v), static_cast<uchar>(v));
          }
          current = map_hsv_values(current, lut);
        }
        break;
    }
  }
  // With every draw neutral, current still shares the caller's pixels, so a copy is returned to
  // keep the output independent of the input.
  return current.data == image.data ? image.clone() : current;
}

}  // namespace orvane_data_processing::augment_transforms
