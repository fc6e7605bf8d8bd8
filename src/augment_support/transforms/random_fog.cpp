/*
 * Draws a fog density once per call and scatters disc-shaped patches in rings spreading outward
 * from near the image centre. It then counts how many patches cover each pixel, turns that count
 * into a blend towards white through a precomputed power table, and softens the result with a box
 * blur. Patch size, patches per ring and blur size all scale with the drawn density and the image
 * width. The coverage and output buffers are thread_local and reused across calls; only the
 * blurred image is returned.
 */
#include "augment_support/transforms/random_fog.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/box_blur.hpp"
#include "augment_support/transforms/random_draws.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& RandomFog::declaration() {
  static const Declaration declaration{
      "RandomFog",
      {{"alpha_coef", ParamKind::Any, 0.08, "transparency of each fog patch, 0 to 1"},
       {"fog_coef_range", ParamKind::Any, Json::array({0.3, 1.0}),
        "range of the fog density, 0 to 1"},
       {"fog_coef_lower", ParamKind::Any, nullptr, "lower end of fog_coef_range (older form)"},
       {"fog_coef_upper", ParamKind::Any, nullptr, "upper end of fog_coef_range (older form)"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Fog drawn as translucent white patches, denser towards the centre, then softened."};
  return declaration;
}

RandomFog::RandomFog(const Json& keywords) : Transform(declaration(), keywords) {
  alpha_coef_ = read_number(param("alpha_coef"), "alpha_coef");
  require_within(alpha_coef_, 0, 1, "alpha_coef");
  merge_range_ends("fog_coef_range", "fog_coef_lower", "fog_coef_upper");
  fog_coef_ = read_pair(param("fog_coef_range"), "fog_coef_range");
  require_ordered(fog_coef_, "fog_coef_range");
  require_within(fog_coef_, 0, 1, "fog_coef_range");
}

cv::Mat RandomFog::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  const int width = image.cols, height = image.rows;
  const double fog_coef = draw_uniform(fog_coef_);
  // Patch size: a width of 900 and density 0.5 give 900 / 3 * 0.5 = 150. The floor of 10 keeps
  // small images and low densities from producing tiny patches.
  const int hw = std::max(static_cast<int>(width / 3 * fog_coef), 10);
  const int radius = hw / 2;

  // Patch centres in widening rings around the middle of the image.
  std::vector<cv::Point> centres;
  // Low ends of the first ring's draw ranges: two patch sizes left of the centre and one above it.
  long long mid_x = width / 2 - 2 * hw, mid_y = height / 2 - hw;
  const long long side_sum = width + height + 3;
  // Rings continue until both low ends pass -hw, with 1000 as a cap. Ring n holds hw / 10 * n
  // patches, so hw 150 gives 15, 30, 45 and so on.
  for (int ring = 1; (mid_x > -hw || mid_y > -hw) && ring < 1000; ++ring) {
    for (int i = 0; i < hw / 10 * ring; ++i) {
      // Each range runs from mid_x to its mirror, width - mid_x - hw. The max keeps low <= high
      // once mid_x has moved past the middle.
      const long long x = draw_int(mid_x, std::max(mid_x, width - mid_x - hw));
      const long long y = draw_int(mid_y, std::max(mid_y, height - mid_y - hw));
      centres.emplace_back(static_cast<int>(x + radius), static_cast<int>(y + radius));
    }
    // Each ring steps outward by 3 * hw, split by the side's share of the summed sides. Width 900,
    // height 600 and hw 150 give steps of 405000 / 1503 = 269 and 270000 / 1503 = 179.
    mid_x -= 3LL * hw * width / side_sum;
    mid_y -= 3LL * hw * height / side_sum;
  }

  // Each patch blends white over the pixel with weight a, so k patches leave
  // (1 - a)^k of the distance to white: count the patches per pixel once.
  // Working copies live per thread: fresh image-sized buffers cost page
  // faults on every call, the arithmetic does not.
  thread_local cv::Mat coverage;
  // 16-bit counts hold up to 65535 overlapping patches. cv::add saturates beyond that.
  coverage.create(image.size(), CV_16U);
  coverage.setTo(0);
  cv::Mat disc(2 * radius + 1, 2 * radius + 1, CV_8U, cv::Scalar::all(0));
  cv::circle(disc, {radius, radius}, radius, cv::Scalar(1), cv::FILLED);
  cv::Mat disc16;
  // Converted so the disc can be added directly to the 16-bit counts.
  disc.convertTo(disc16, CV_16U);
  const cv::Rect frame(0, 0, width, height);
  for (const cv::Point& centre : centres) {
    // Clipped to the image. in_disc is the matching part of the disc, offset by however far the
    // patch hangs over the left or top edge.
    const cv::Rect area =
        cv::Rect(centre.x - radius, centre.y - radius, 2 * radius + 1, 2 * radius + 1) & frame;
    if (area.empty()) continue;
    const cv::Rect in_disc(area.x - (centre.x - radius), area.y - (centre.y - radius), area.width,
                           area.height);
    cv::Mat target = coverage(area);
    cv::add(target, disc16(in_disc), target);
  }
  // Per-patch weight: alpha_coef 0.08 and density 0.5 give 0.04, so ten overlapping patches keep
  // 0.96^10 ≈ 0.66 of the distance to white.
  const double alpha = alpha_coef_ * fog_coef;
  // One entry per possible 16-bit count, so every coverage value is a valid index.
  std::vector<float> remaining(65536);
  for (std::size_t k = 0; k < remaining.size(); ++k)
    remaining[k] = static_cast<float>(std::pow(1 - alpha, static_cast<double>(k)));

  // Only the blurred copy leaves, so the fogged image is a working copy too.
  thread_local cv::Mat out;
  out.create(image.size(), image.type());
  for (int r = 0; r < height; ++r) {
    const uchar* in = image.ptr<uchar>(r);
    const auto* count = coverage.ptr<std::uint16_t>(r);
    uchar* dst = out.ptr<uchar>(r);
    for (int c = 0; c < width; ++c) {
      const float keep = remaining[count[c]];
      for (int ch = 0; ch < 3; ++ch) {
        const int i = c * 3 + ch;
        // Moves each value towards 255 by 1 - keep, with + 0.5 for rounding. For example, 100 with
        // keep 0.66 gives 255 - 155 * 0.66 + 0.5 = 153.2, stored as 153.
        dst[i] = static_cast<uchar>(255.0F - (255.0F - in[i]) * keep + 0.5F);
      }
    }
  }
  // The blur size is a tenth of the patch size, at least 1.
  const int soften = std::max(hw / 10, 1);
  return box_blur(out, soften, soften);
}

}  // namespace orvane_data_processing::augment_transforms
