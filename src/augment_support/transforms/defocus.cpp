/*
 * Implements the Defocus transform: a disc blur of random radius, optionally softened by a small
 * Gaussian. The constructor binds the keywords through Transform. It accepts radius as a [low,
 * high] pair or a single n, stored back as [1, n]. It checks the radius bounds and reads
 * alias_blur as an ordered range within 0 to 100. Each apply call draws a radius and an alias
 * sigma, blurs with disc_blur and then, if the sigma is positive, applies cv::GaussianBlur. The
 * boxes are left unchanged.
 */
#include "augment_support/transforms/defocus.hpp"

#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/disc_blur.hpp"
#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& Defocus::declaration() {
  // Built on first call and shared by every later call and instance.
  static const Declaration declaration{
      "Defocus",
      {{"radius", ParamKind::Any, Json::array({3, 10}),
        "range [low, high] of the disc radius in pixels, or n for [1, n]"},
       {"alias_blur", ParamKind::Any, Json::array({0.1, 0.5}),
        "range of the standard deviation of the Gaussian that softens the disc's edge"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Defocus blur: the mean over a disc of random radius, its edge softened by a small "
      "Gaussian."};
  return declaration;
}

Defocus::Defocus(const Json& keywords) : Transform(declaration(), keywords) {
  const Json& radius = param("radius");
  if (radius.is_array()) {
    if (radius.size() != 2) {
      throw ValueError("radius must be an integer or [low, high], got " + to_text(radius));
    }
    radius_low_ = read_int(radius[0], "radius");
    radius_high_ = read_int(radius[1], "radius");
  } else {
    radius_low_ = 1;
    radius_high_ = read_int(radius, "radius");
    // A single radius such as 7 becomes [1, 7], so the held parameter always has the pair form.
    hold("radius", Json::array({1, radius_high_}));
  }
  // The upper bound matches disc_blur's own assertion, so a radius that passes here never trips it
  // at apply time.
  if (radius_low_ < 1 || radius_low_ > radius_high_ || radius_high_ > kLargestDiscRadius) {
    throw ValueError("radius must give radii from 1 to " + std::to_string(kLargestDiscRadius) +
                     " with low <= high, got " + to_text(radius));
  }
  alias_blur_ = read_ordered_range("alias_blur");
  require_within(alias_blur_, 0, 100, "alias_blur");
}

cv::Mat Defocus::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const int radius = static_cast<int>(draw_int(radius_low_, radius_high_));
  const double alias = draw_uniform(alias_blur_);
  // A sigma of 0 or less skips the Gaussian and returns the plain disc blur.
  if (alias <= 0) return disc_blur(image, radius);
  // Softening the disc kernel's edge is the same as softening its result.
  thread_local cv::Mat disc;  // per-thread working copy
  // Writing into the thread-local disc lets disc_blur reuse its buffer when the size and type are
  // unchanged.
  disc_blur(image, disc, radius);
  // The Gaussian's side grows with the disc: radius 8 uses 3 x 3, radius 9 uses 5 x 5.
  const int size = radius <= 8 ? 3 : 5;
  cv::Mat out;
  cv::GaussianBlur(disc, out, cv::Size(size, size), alias);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
