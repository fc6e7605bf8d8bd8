/*
 * Paints patches of small antialiased stones on a copy of the image, inside a region given in
 * fractions. The constructor checks the patch count. apply sizes and places each patch with the
 * process-wide random source, then draws that patch's stones with a local generator seeded once
 * per call from the same source, so seeding the source repeats the result.
 */
#include "augment_support/transforms/random_gravel.hpp"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// One stone per this many pixels of a patch.
constexpr int kPixelsPerStone = 40;

}  // namespace

const Declaration& RandomGravel::declaration() {
  static const Declaration declaration{
      "RandomGravel",
      {{"gravel_roi", ParamKind::Any, Json::array({0.1, 0.4, 0.9, 0.9}),
        "region of the gravel: x_min, y_min, x_max, y_max (fractions)"},
       {"number_of_patches", ParamKind::Integer, 2, "patches of gravel, 1 to 100"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Patches of gravel: small light and dark stones scattered over random rectangles of a "
      "region."};
  return declaration;
}

RandomGravel::RandomGravel(const Json& keywords) : Transform(declaration(), keywords) {
  roi_ = read_region(param("gravel_roi"), "gravel_roi");
  const long long patches = param("number_of_patches").get<long long>();
  if (patches < 1 || patches > 100)
    throw ValueError("number_of_patches must lie between 1 and 100");
  patches_ = static_cast<int>(patches);
}

cv::Mat RandomGravel::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  cv::Mat out = image.clone();
  const cv::Rect region = roi_.in(image.size());
  // A region under 2 pixels either way has no room for patches, so the copy is returned unchanged.
  if (region.width < 2 || region.height < 2) return out;
  cv::RNG rng = bulk_generator();  // many draws: one lock for all
  for (int patch = 0; patch < patches_; ++patch) {
    // A patch of a tenth to a quarter of the region each way.
    const int width =
        static_cast<int>(draw_int(std::max(1, region.width / 10), std::max(1, region.width / 4)));
    const int height =
        static_cast<int>(draw_int(std::max(1, region.height / 10), std::max(1, region.height / 4)));
    // draw_int includes both ends, so a patch can sit flush against the region's far edge.
    const int left = region.x + static_cast<int>(draw_int(0, region.width - width));
    const int top = region.y + static_cast<int>(draw_int(0, region.height - height));
    // A 50 x 40 patch gets 2000 / 40 = 50 stones.
    const int stones = std::max(1, width * height / kPixelsPerStone);
    for (int s = 0; s < stones; ++s) {
      // cv::RNG::uniform with int bounds excludes the upper one, so centres lie inside the patch
      // and radii run from 1 to 3.
      const cv::Point centre(left + rng.uniform(0, width), top + rng.uniform(0, height));
      const int radius = rng.uniform(1, 4);
      // Greys with a warm tint, from dark grit to pale pebbles.
      const double grey = rng.uniform(40, 221);
      cv::circle(out, centre, radius, cv::Scalar(grey, grey * 0.95, grey * 0.85), cv::FILLED,
                 cv::LINE_AA);
    }
  }
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
