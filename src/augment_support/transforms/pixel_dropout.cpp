/*
 * Replaces a random subset of pixels, or of single channel values, with a fixed fill or with
 * random values. The constructor checks the drop probability and the fill values. apply draws one
 * uniform number per pixel or per channel value and marks those below the probability. It then
 * writes the replacement through that mask into a copy of the image.
 */
#include "augment_support/transforms/pixel_dropout.hpp"

#include "augment_support/transforms/random_draws.hpp"
#include "augment_support/transforms/warp_settings.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& PixelDropout::declaration() {
  static const Declaration declaration{
      "PixelDropout",
      {{"dropout_prob", ParamKind::Double, 0.01, "probability of dropping each pixel, 0 to 1"},
       {"per_channel", ParamKind::Boolean, false, "drop each channel value on its own"},
       {"drop_value", ParamKind::Any, 0,
        "value of dropped pixels: a value, a colour, or null for random values"},
       {"mask_drop_value", ParamKind::Any, nullptr, "value in masks (none carried here)"},
       probability_param()},
      "Sets randomly chosen pixels to a drop value."};
  return declaration;
}

PixelDropout::PixelDropout(const Json& keywords) : Transform(declaration(), keywords) {
  probability_ = param("dropout_prob").get<double>();
  require_within(probability_, 0, 1, "dropout_prob");
  per_channel_ = param("per_channel").get<bool>();
  random_value_ = param("drop_value").is_null();
  if (!random_value_) value_ = read_fill(param("drop_value"), "drop_value");
  // mask_drop_value is only validated; its value is not kept.
  if (!param("mask_drop_value").is_null()) read_fill(param("mask_drop_value"), "mask_drop_value");
}

cv::Mat PixelDropout::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name(), true);
  // Per-thread buffers: the draws and the mask are as large as the image.
  thread_local cv::Mat draws, dropped, values;
  cv::RNG rng = bulk_generator();
  draws.create(image.size(), CV_32FC(per_channel_ ? image.channels() : 1));
  rng.fill(draws, cv::RNG::UNIFORM, 0.0, 1.0);
  // The mask has as many channels as the draws: one without per_channel, so whole pixels drop,
  // otherwise one per channel.
  cv::compare(draws, probability_, dropped, cv::CMP_LT);
  cv::Mat out = image.clone();
  if (random_value_) {
    values.create(image.size(), image.type());
    // Uniform draws over 0 to 256 supply the replacement, copied only where the mask is set.
    rng.fill(values, cv::RNG::UNIFORM, 0, 256);
    values.copyTo(out, dropped);
  } else if (per_channel_) {
    values.create(image.size(), image.type());
    values.setTo(value_);
    values.copyTo(out, dropped);
  } else {
    // With a one-channel mask, setTo writes the whole fill colour into each dropped pixel.
    out.setTo(value_, dropped);
  }
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
