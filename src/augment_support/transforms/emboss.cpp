/*
 * Implements the Emboss transform. The constructor reads alpha as an ordered range within 0 to 1
 * and strength within 0 to 1000. Each apply call draws both values, blends a relief kernel with
 * the identity into one 3 x 3 kernel and filters once with cv::filter2D. The boxes are left
 * unchanged.
 */
#include "augment_support/transforms/emboss.hpp"

#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& Emboss::declaration() {
  static const Declaration declaration{
      "Emboss",
      {{"alpha", ParamKind::Any, Json::array({0.2, 0.5}),
        "range of the share of the embossed image, 0 to 1"},
       {"strength", ParamKind::Any, Json::array({0.2, 0.7}), "range of the relief strength"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Embosses the image and blends the result with the original."};
  return declaration;
}

Emboss::Emboss(const Json& keywords) : Transform(declaration(), keywords) {
  alpha_ = read_ordered_range("alpha");
  require_within(alpha_, 0, 1, "alpha");
  strength_ = read_ordered_range("strength");
  require_within(strength_, 0, 1000, "strength");
}

cv::Mat Emboss::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const float alpha = static_cast<float>(draw_uniform(alpha_));
  const float s = static_cast<float>(draw_uniform(strength_));
  // (1 - alpha) * identity + alpha * relief, where the relief kernel lights
  // edges from the top left.
  const cv::Matx33f relief(-1 - s, -s, 0,  //
                           -s, 1, s,       //
                           0, s, 1 + s);
  // The relief kernel's entries sum to 1 for any s, so the blended kernel also sums to 1 and flat
  // regions keep their value.
  cv::Matx33f kernel = relief * alpha;
  kernel(1, 1) += 1 - alpha;
  cv::Mat out;
  // A depth of -1 keeps the image's own depth.
  cv::filter2D(image, out, -1, kernel);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
