/*
 * Varies brightness and contrast across an RGB image with one plasma field. Each apply draws one
 * brightness and one contrast and builds a field the image's size from one anchor cell per side.
 * Both changes are folded into a per-pixel gain and per-channel offsets for modulate_by_field.
 */
#include "augment_support/transforms/plasma_tone_adjust.hpp"

#include "augment_support/transforms/pixel_ops.hpp"
#include "augment_support/transforms/random_draws.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& PlasmaToneAdjust::declaration() {
  static const Declaration declaration{
      "PlasmaToneAdjust",
      {{"brightness", ParamKind::Any, 0.3,
        "range [low, high] of the brightness change at the plasma's peaks, or x for [-x, x]"},
       {"contrast", ParamKind::Any, 0.3,
        "range of the contrast change at the plasma's peaks, or x for [-x, x]"},
       {"plasma_size", ParamKind::Integer, 256, "grid size of the plasma pattern"},
       {"roughness", ParamKind::Double, 3.0, "detail of the pattern; higher is rougher"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Brightness and contrast changed in proportion to a plasma fractal: strong under its "
      "clouds, none between them."};
  return declaration;
}

PlasmaToneAdjust::PlasmaToneAdjust(const Json& keywords) : Transform(declaration(), keywords) {
  brightness_ = read_ordered_limit("brightness");
  // Both ranges are held to -1..1, so the gain 1 + contrast * f stays at or above 0 for f in 0..1.
  require_within(brightness_, -1, 1, "brightness");
  contrast_ = read_ordered_limit("contrast");
  require_within(contrast_, -1, 1, "contrast");
  shape_ = read_plasma_shape(param("plasma_size"), param("roughness"));
}

cv::Mat PlasmaToneAdjust::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const double brightness = draw_uniform(brightness_), contrast = draw_uniform(contrast_);
  cv::RNG rng = bulk_generator();
  thread_local cv::Mat plasma;  // per-thread working copy
  plasma_field(image.size(), shape_.resolution, 1, shape_.roughness, rng, plasma);
  // (v - mean) * (1 + contrast * f) + mean + brightness * 255 * f, that is
  // v * (1 + contrast * f) + f * (255 * brightness - contrast * mean).
  const cv::Scalar mean = cv::mean(image);
  cv::Scalar offsets;
  // Example: brightness 0.1, contrast 0.2 and a channel mean of 100 give an offset of 5.5. Where f
  // = 1, a value of 150 becomes 150 * 1.2 + 5.5 = 185.5, stored as 186 after the half is added and
  // truncated.
  for (int c = 0; c < 3; ++c) offsets[c] = 255 * brightness - contrast * mean[c];
  return modulate_by_field(image, plasma, contrast, offsets);
}

}  // namespace orvane_data_processing::augment_transforms
