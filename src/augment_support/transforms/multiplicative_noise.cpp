/*
 * Multiplies an RGB image by random factors drawn uniformly from the multiplier range. The
 * constructor reads and checks the parameters once. When elementwise is off, apply draws one to
 * three factors and maps every value through a per-channel table of v * factor. Otherwise it fills
 * a float matrix of factors the size of the image and multiplies element by element, saturating
 * the result to 8 bits.
 */
#include "augment_support/transforms/multiplicative_noise.hpp"

#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/pixel_ops.hpp"
#include "augment_support/transforms/random_draws.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& MultiplicativeNoise::declaration() {
  static const Declaration declaration{
      "MultiplicativeNoise",
      {{"multiplier", ParamKind::Any, Json::array({0.9, 1.1}),
        "range [low, high] of the factors, or one factor"},
       {"per_channel", ParamKind::Boolean, false, "draw for every channel on its own"},
       {"elementwise", ParamKind::Boolean, false, "draw for every pixel, else once per image"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Multiplies the values by factors drawn from a range."};
  return declaration;
}

MultiplicativeNoise::MultiplicativeNoise(const Json& keywords)
    : Transform(declaration(), keywords) {
  multiplier_ = read_ordered_range("multiplier");
  // Both ends must lie in 0 to 1e6, so no drawn factor is negative.
  require_within(multiplier_, 0, 1e6, "multiplier");
  per_channel_ = param("per_channel").get<bool>();
  elementwise_ = param("elementwise").get<bool>();
}

cv::Mat MultiplicativeNoise::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  if (!elementwise_) {
    double factors[3];
    // Without per_channel all three channels share one draw: a factor of 1.05 maps 200 to 210 in
    // each channel.
    factors[0] = factors[1] = factors[2] = draw_uniform(multiplier_);
    if (per_channel_) {
      factors[1] = draw_uniform(multiplier_);
      factors[2] = draw_uniform(multiplier_);
    }
    return map_values(image,
                      channel_value_table(3, [&factors](int c, int v) { return v * factors[c]; }));
  }
  // thread_local buffers persist across calls on a thread, so create reallocates only when the
  // size or type changes, and calls on different threads never share a buffer.
  thread_local cv::Mat drawn, factors;  // per-thread working copies
  drawn.create(image.size(), per_channel_ ? CV_32FC3 : CV_32FC1);
  cv::RNG rng = bulk_generator();
  rng.fill(drawn, cv::RNG::UNIFORM, multiplier_.low, multiplier_.high);
  // A one-channel factor plane is spread to three channels, so every channel of a pixel gets the
  // same factor.
  if (!per_channel_) cv::cvtColor(drawn, factors, cv::COLOR_GRAY2RGB);
  cv::Mat out;
  cv::multiply(image, per_channel_ ? drawn : factors, out, 1.0, CV_8U);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
