/*
 * Adds impulse noise to a copy of an RGB image. The constructor reads two ranges and checks that
 * each is ordered and within 0 to 1. Each apply call draws a noise share and a white share from
 * those ranges, then overwrites that many randomly picked pixels with 255 or 0 in every channel.
 * Boxes are left untouched.
 */
#include "augment_support/transforms/salt_and_pepper.hpp"

#include <cmath>

#include "augment_support/transforms/random_draws.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& SaltAndPepper::declaration() {
  static const Declaration declaration{
      "SaltAndPepper",
      {{"amount", ParamKind::Any, Json::array({0.01, 0.06}), "range of the share of noisy pixels"},
       {"salt_vs_pepper", ParamKind::Any, Json::array({0.4, 0.6}),
        "range of the share of white among them"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Impulse noise: random pixels turn white or black."};
  return declaration;
}

SaltAndPepper::SaltAndPepper(const Json& keywords) : Transform(declaration(), keywords) {
  amount_ = read_pair(param("amount"), "amount");
  require_ordered(amount_, "amount");
  require_within(amount_, 0, 1, "amount");
  salt_vs_pepper_ = read_pair(param("salt_vs_pepper"), "salt_vs_pepper");
  require_ordered(salt_vs_pepper_, "salt_vs_pepper");
  require_within(salt_vs_pepper_, 0, 1, "salt_vs_pepper");
}

cv::Mat SaltAndPepper::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name(), true);
  const double amount = draw_uniform(amount_);
  const float salt_share = static_cast<float>(draw_uniform(salt_vs_pepper_));
  cv::Mat out = image.clone();
  const int pixels = out.rows * out.cols;
  const int channels = out.channels();
  // The number of pixels to change is the drawn share times the pixel total, rounded; a share of
  // 0.03 on a 100x100 image gives 300 picks.
  const long long noisy = std::llround(amount * pixels);
  cv::RNG rng = bulk_generator();
  // A pixel may be picked twice; at these shares that changes nothing visible.
  for (long long i = 0; i < noisy; ++i) {
    const int index = rng.uniform(0, pixels);
    // Each pick turns white with probability salt_share and black otherwise. Row index / cols and
    // column index % cols locate the pixel.
    const uchar value = rng.uniform(0.0F, 1.0F) < salt_share ? 255 : 0;
    uchar* pixel =
        out.ptr<uchar>(index / out.cols) + static_cast<std::ptrdiff_t>(index % out.cols) * channels;
    for (int c = 0; c < channels; ++c) pixel[c] = value;
  }
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
